// Bytes the host answers a page's call with, offered to the page's own origin through the
// content scheme rather than through the bridge's channel, which would carry them as one long
// text made and read on the main thread. Each block waits under an address with a random name
// that only the bridge's channel is told; it is handed out once, in pieces of at most CHUNK
// bytes read in turn, and let go when its last piece has been read, or when nobody has read a
// piece of it for a while (the page may have gone): a read under way, however slow, is never
// cut. Pieces keep the web view's channel to the page from filling with one block's bytes, so
// that other answers to the page never wait long behind them.
#pragma once

#include "platform/core/app/backend.hpp"
#include "platform/linux/gtk/main_thread.hpp"

#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desk::gtk {

class ByteOffers : public std::enable_shared_from_this<ByteOffers> {
  public:
    static constexpr std::string_view PATH = "/.desk-bytes/";
    static constexpr std::chrono::milliseconds KEPT{30'000};

    // Addresses are `base` + PATH + a name; `main` lets go of a block `kept` after its latest
    // piece read once someone reads it. A block nobody has begun waits its turn while the page
    // reads other blocks (the web view queues the page's reads): it goes `kept` after its offer
    // or after the latest piece read of any block, whichever is later.
    ByteOffers(std::string base, const MainThread& main, std::chrono::milliseconds kept = KEPT);

    static constexpr std::size_t CHUNK = std::size_t(2) << 20;

    // Any thread: the address under which `block` waits, with its size as the fragment
    // ("<address>#<size>"). Its first piece is read at the address, the others at
    // "<address>?from=<offset>". An error when the system's random source gives no name.
    std::expected<std::string, std::string> offer(AnswerBlock block);
    // Any thread: the piece of the block at `url`; the block is let go with its last piece.
    // Nothing when the address is not one of an offer, its offer was read or has gone, or the
    // offset is not where the previous piece ended.
    std::optional<std::vector<std::uint8_t>> take(std::string_view url);

  private:
    using Clock = std::chrono::steady_clock;
    // Main thread: looks at the block at `url` after `delay`, and lets it go if nobody has read
    // it for `kept_` by then.
    static void expire_after(std::weak_ptr<ByteOffers> offers, std::string url,
                             Clock::duration delay);

    std::string base_;
    const MainThread& main_;
    std::chrono::milliseconds kept_;
    std::mutex mutex_;
    struct Waiting {
        AnswerBlock block;
        std::size_t next = 0;   // where the next piece starts
        Clock::time_point read; // its offer, then its latest piece read
    };
    std::map<std::string, Waiting, std::less<>> waiting_;
    Clock::time_point any_read_; // the latest piece read of any block
};

} // namespace desk::gtk
