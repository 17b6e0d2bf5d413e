// Bytes the host answers a page's call with, offered to the page's own origin through the
// content scheme rather than through the bridge's channel, which would carry them as one long
// text made and read on the main thread. Each block waits under an address with a random name
// that only the bridge's channel is told; it is handed out once, in pieces of at most CHUNK
// bytes read in turn, and let go when its last piece has been read, or unread after a short
// time. Pieces keep the web view's channel to the page from filling with one block's bytes, so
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

    // Addresses are `base` + PATH + a name; `main` runs the clean-up of what is left unread
    // `kept` after its offer.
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
    std::string base_;
    const MainThread& main_;
    std::chrono::milliseconds kept_;
    std::mutex mutex_;
    struct Waiting {
        AnswerBlock block;
        std::size_t next = 0; // where the next piece starts
    };
    std::map<std::string, Waiting, std::less<>> waiting_;
};

} // namespace desk::gtk
