// Bytes the host answers a page's call with, offered to the page's own origin through the
// content scheme rather than through the bridge's channel, which would carry them as one long
// text made and read on the main thread. Each block waits under an address with a random name
// that only the bridge's channel is told; it is handed out once, in pieces of at most CHUNK
// bytes read in turn, and let go when its last piece has been taken, or when nobody has read a
// piece of it for a while (the page may have gone): a read under way, however slow, is never
// cut. A piece counts as read when the web view has handed it to the page, not when the host
// handed it to the web view: on a busy machine that handing over is the slow part. Pieces keep
// the web view's channel to the page from filling with one block's bytes, so that other answers
// to the page never wait long behind them.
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
    // piece read once someone reads it, and never while a piece of it is being read. A block
    // nobody has begun waits its turn while the page reads other blocks (the web view queues
    // the page's reads): it goes `kept` after its offer or after the latest piece read of any
    // block, whichever is later, and never while any piece is being read.
    ByteOffers(std::string base, const MainThread& main, std::chrono::milliseconds kept = KEPT);

    static constexpr std::size_t CHUNK = std::size_t(2) << 20;

    // A piece handed out, and what stands for its reading: let go of `while_read` once the
    // page has the piece, or will never have it.
    struct Piece {
        std::vector<std::uint8_t> bytes;
        std::shared_ptr<const void> while_read;
    };

    // Any thread: the address under which `block` waits, with its size as the fragment
    // ("<address>#<size>"). Its first piece is read at the address, the others at
    // "<address>?from=<offset>". An error when the system's random source gives no name.
    std::expected<std::string, std::string> offer(AnswerBlock block);
    // Any thread: the piece of the block at `url`; the block is let go with its last piece.
    // Nothing when the address is not one of an offer, its offer was read or has gone, or the
    // offset is not where the previous piece ended.
    std::optional<Piece> take(std::string_view url);

  private:
    using Clock = std::chrono::steady_clock;
    // Main thread: looks at the block at `url` after `delay`, and lets it go if nobody has read
    // it for `kept_` by then.
    static void expire_after(std::weak_ptr<ByteOffers> offers, std::string url,
                             Clock::duration delay);
    // Any thread: the piece of the block at `url` has reached the page, or never will.
    void read_ended(std::string_view url);

    std::string base_;
    const MainThread& main_;
    std::chrono::milliseconds kept_;
    std::mutex mutex_;
    struct Waiting {
        AnswerBlock block;
        std::size_t next = 0;    // where the next piece starts
        Clock::time_point read;  // its offer, then its latest piece read
        std::size_t reading = 0; // its pieces on their way to the page: a piece's reading may
                                 // end after the next piece has been taken
    };
    std::map<std::string, Waiting, std::less<>> waiting_;
    Clock::time_point any_read_; // the latest piece read of any block
    std::size_t reading_ = 0;    // pieces on their way to the page
};

} // namespace desk::gtk
