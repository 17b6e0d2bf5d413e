// Bytes the host answers a page's call with, offered to the page's own origin through the
// content scheme rather than through the bridge's channel, which would carry them as one long
// text made and read on the main thread. Each block waits under an address with a random name
// that only the bridge's channel is told; it is handed out once, in pieces of at most CHUNK
// bytes read in turn. Pieces keep the web view's channel to the page from filling with one
// block's bytes, so that other answers to the page never wait long behind them.
//
// The blocks waiting to be read have a total bound: an answer past it waits for room, for all its
// blocks at once, behind the answers that came before it, rather than failing. A block is let go
// when its last piece has been taken, when its page goes, or once nobody has touched it for
// minutes; never while a piece of it is on its way to the page, however slow the page. A piece
// counts as read when the web view has handed it to the page, not when the host handed it to the
// web view: on a busy machine that handing over is the slow part.
#pragma once

#include "platform/core/app/backend.hpp"
#include "platform/linux/gtk/byte_budget.hpp"

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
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
    static constexpr std::size_t CHUNK = std::size_t(2) << 20;
    // Room for a few of the largest answers side by side.
    static constexpr std::size_t MOST = 4 * MAX_BRIDGE_BYTES;
    // The store looks at its blocks once a SWEEP while it holds any; a block nobody has touched
    // for IDLE_SWEEPS looks is let go.
    static constexpr std::chrono::milliseconds SWEEP{60'000};
    static constexpr int IDLE_SWEEPS = 4;

    // Runs `work` once `delay` has passed, on the main thread; `work` may outlive the store.
    using Schedule =
        std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

    // Addresses are `base` + PATH + a name.
    ByteOffers(std::string base, Schedule schedule, std::size_t most = MOST);

    // The page on screen now, as the store counts them (main thread).
    std::uint64_t page() const { return page_; }

    // The address of each block, with its size as the fragment ("<address>#<size>"): its first
    // piece is read at the address, the others at "<address>?from=<offset>". Or why there are
    // none: the page has gone, or the system's random source gives no name.
    using Offered = std::function<void(std::expected<std::vector<std::string>, std::string>)>;
    // Any thread: offers the blocks of one answer to the page `page`. `offered` runs before
    // this returns when there is room for them all and no answer waits ahead; otherwise once the
    // room comes, on the thread that gives it back, or when the page goes.
    void offer(std::uint64_t page, std::vector<AnswerBlock> blocks, Offered offered);

    // A piece handed out, and what stands for its reading: let go of `while_read` once the
    // page has the piece, or will never have it.
    struct Piece {
        std::vector<std::uint8_t> bytes;
        std::shared_ptr<const void> while_read;
    };
    // Any thread: the piece of the block at `url`; the block is let go with its last piece.
    // Nothing when the address is not one of an offer, its offer was read or has gone, or the
    // offset is not where the previous piece ended.
    std::optional<Piece> take(std::string_view url);

    // Main thread: the page has gone. Its blocks are let go, and its answers waiting for room
    // are told so.
    void page_gone();

    // The bytes of the blocks offered and not yet read, and the answers waiting for room.
    std::size_t held() const { return budget_->held(); }
    std::size_t waiting() const { return budget_->waiting(); }

  private:
    struct Waiting {
        AnswerBlock block;
        // The room of the answer's blocks, given back once they have all gone.
        std::shared_ptr<ByteBudget::Room> room;
        std::size_t next = 0;    // where the next piece starts
        std::size_t reading = 0; // its pieces on their way to the page: a piece's reading may
                                 // end after the next piece has been taken
        int idle = 0;            // the store's looks since it was last touched
    };
    void place(std::uint64_t page, std::vector<AnswerBlock> blocks, ByteBudget::Room room,
               const Offered& offered);
    // Any thread: the piece of the block at `url` has reached the page, or never will.
    void read_ended(std::string_view url);
    // Under the lock: sets the next look unless one is set.
    void look_later();
    void look();

    std::string base_;
    Schedule schedule_;
    std::shared_ptr<ByteBudget> budget_;
    std::atomic<std::uint64_t> page_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Waiting, std::less<>> waiting_;
    bool looking_ = false;
};

} // namespace desk::gtk
