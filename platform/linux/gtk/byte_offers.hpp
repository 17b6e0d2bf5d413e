// Bytes the host answers a page's call with, offered to the page's own origin through the
// content scheme rather than through the bridge's channel, which would carry them as one long
// text made and read on the main thread. Each block waits under an address with a random name
// that only the bridge's channel is told; it is handed out once, to the first request for it,
// and let go unread after a short time.
#pragma once

#include "platform/core/app/backend.hpp"
#include "platform/linux/gtk/main_thread.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace desk::gtk {

class ByteOffers : public std::enable_shared_from_this<ByteOffers> {
  public:
    // Addresses are `base` + PATH + a name; `main` runs the clean-up of what is left unread.
    ByteOffers(std::string base, const MainThread& main);

    static constexpr std::string_view PATH = "/.desk-bytes/";
    static constexpr std::chrono::seconds KEPT{30};

    // Any thread: the address under which `block` waits.
    std::string offer(ByteBlock block);
    // Any thread: the block waiting under the address `url`, taken away; nothing when the
    // address is not one of an offer, or its offer was taken or has gone.
    std::optional<ByteBlock> take(std::string_view url);

  private:
    std::string base_;
    const MainThread& main_;
    std::mutex mutex_;
    std::map<std::string, ByteBlock, std::less<>> waiting_;
};

} // namespace desk::gtk
