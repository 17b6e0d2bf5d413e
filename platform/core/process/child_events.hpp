// The receiving end of one child's events. Every line comes before the end event, which comes
// when the child itself ends, and the stream ends right after it.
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

    // Hands back an event the caller is done with. Its line's memory is then released by the
    // thread that allocated it, far more cheaply than by the caller's: worth it for every line
    // of a busy child.
    void give_back(ChildEvent&& done) { receiver_.give_back(std::move(done)); }

  private:
    runtime::Receiver<ChildEvent> receiver_;
};

} // namespace desk
