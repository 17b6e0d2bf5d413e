// The receiving end of one child's events. Every line comes before the end event, and the
// stream ends right after it.
#pragma once

#include "platform/core/process/child_event.hpp"
#include "platform/core/runtime/channel.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <utility>

namespace desk {

using ChildEventSender = runtime::Sender<ChildEvent>;

class ChildEvents {
  public:
    explicit ChildEvents(runtime::Receiver<ChildEvent> receiver) : receiver_(std::move(receiver)) {}

    // The next event, or nothing once every sender is gone. Suspends the task meanwhile.
    // Dropping ChildEvents closes the channel: senders then drop what they would send.
    boost::asio::awaitable<std::optional<ChildEvent>> next() { return receiver_.next(); }

  private:
    runtime::Receiver<ChildEvent> receiver_;
};

} // namespace desk
