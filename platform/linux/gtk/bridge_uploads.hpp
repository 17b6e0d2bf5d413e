// Bytes a page's call carries, handed to the host before the call by the bridge's channel as the
// body of a request to the content scheme, rather than inside the call's message, which the main
// thread would read whole. Only the channel knows the call key that such a request must carry,
// and the name it is sent under; the call's message names it, and the call takes the bytes
// once. They come in pieces of PIECE bytes, in turn, so that the web view holds a piece of them
// at a time, never the whole.
//
// The bytes waiting at once, those still coming included, have a total bound. An upload past it
// waits for room before its first piece is read, behind those that came before it, and gets room
// for its whole size at once; the first pieces waiting so have a bound of their own. Nothing a
// page is still sending is cut by a clock: what it left behind is let go when the page goes, or
// once nothing has touched it for minutes; a wait is given up only when its page goes, or when
// nothing in the store has moved for many minutes. A call that fails before taking its bytes lets
// them go.
#pragma once

#include "platform/core/app/backend.hpp"
#include "platform/linux/gtk/byte_budget.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace desk::gtk {

class BridgeUploads : public std::enable_shared_from_this<BridgeUploads> {
  public:
    static constexpr std::string_view PATH = "/.desk-upload/";
    // Room for a few of the largest calls side by side; a page that sends more at once waits.
    static constexpr std::size_t MOST = 4 * MAX_BRIDGE_BYTES;
    // The first pieces that wait for room, which the web view hands over with their requests.
    static constexpr std::size_t WAITING_MOST = MOST / 4;
    static constexpr std::size_t PIECE = std::size_t(2) << 20;
    // The store looks at what it holds once a SWEEP while it holds anything. An upload nobody
    // has touched for IDLE_SWEEPS looks is let go; the waits are given up after QUIET_SWEEPS
    // looks in a row that found nothing moved.
    static constexpr std::chrono::milliseconds SWEEP{60'000};
    static constexpr int IDLE_SWEEPS = 4;
    static constexpr int QUIET_SWEEPS = 10;

    // Runs `work` once `delay` has passed, on the main thread; `work` may outlive the store.
    using Schedule =
        std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;
    // Runs `work` away from the main thread, soon.
    using Run = std::function<void(std::function<void()> work)>;

    // Requests must carry `call_key`; their address is <scheme>://localhost PATH <name>.
    BridgeUploads(std::string scheme, std::string call_key, Schedule schedule, Run elsewhere,
                  std::size_t most = MOST);

    // Whether `url` is an address of this store, whatever its name.
    bool serves(std::string_view url) const;
    // The key check alone, so that a body is not read for a request that carries the wrong key.
    bool admits(std::string_view key) const;

    // Reads a piece's body into exactly the bytes given: false when it holds more or fewer.
    using Read = std::function<bool(std::span<std::uint8_t>)>;
    // The HTTP status a piece is answered with, once.
    using Answer = std::function<void(int status)>;
    // Main thread, where the requests come in the order the page sent them: a piece of the
    // upload under the name at the end of `url`: the first at <base><name>, each other at
    // <base><name>?from=<offset>, where the piece before it ended. Every piece announces the
    // whole upload's `size` in decimal digits; each is PIECE bytes, the last what remains. Its
    // body is read elsewhere, with `read`, which must last until `answer` has run. Answered:
    // 200 when kept; 403 when `key` is not the call key, or the name is not one the channel
    // draws, is in use already (a first piece) or is not in use (a later one); for a first
    // piece, 411 when the size is not such a size, 413 when it is over MAX_BRIDGE_BYTES, 503
    // when the first pieces waiting for room leave none for it, 504 when its wait was given up,
    // 410 when its page went meanwhile; 400 when the piece is not where or of the size it should
    // be, and then the upload is let go.
    void receive(std::string_view url, std::string_view key, std::string_view size, Read read,
                 Answer answer);

    // Any thread: the bytes kept under `name`, once, when they have all come; nothing when
    // none are, and they are let go when they have not all come.
    std::optional<std::vector<std::uint8_t>> take(std::string_view name);

    // Main thread: the page has gone. All it sent is let go, and its waits are given up.
    void page_gone();

    // The bytes held or being read, all names together, and the uploads waiting for room.
    std::size_t held() const { return budget_->held(); }
    std::size_t waiting() const { return budget_->waiting(); }

  private:
    struct Kept {
        // Shared with the reading of a piece, which the store letting go may outrun.
        std::shared_ptr<std::vector<std::uint8_t>> bytes;
        std::shared_ptr<ByteBudget::Room> room;
        std::uint64_t serial; // which upload under its name
        std::size_t come;     // the bytes of its pieces read so far
        bool reading;         // a piece of it being read
        int idle;             // the store's looks since it was last touched
    };
    void first_piece(std::string name, std::size_t size, Read read, Answer answer);
    void read_first(std::uint64_t page, const std::string& name, ByteBudget::Room room,
                    const Read& read, const Answer& answer);
    void next_piece(std::string_view name, std::size_t from, std::string_view size,
                    const Read& read, const Answer& answer);
    // Under the lock: sets the next look unless one is set.
    void look_later();
    void look();

    std::string base_;
    std::string call_key_;
    Schedule schedule_;
    Run elsewhere_;
    std::shared_ptr<ByteBudget> budget_;
    std::atomic<std::uint64_t> page_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Kept, std::less<>> kept_bytes_;
    std::uint64_t next_serial_ = 0;
    std::size_t waiting_pieces_ = 0; // the bytes of first pieces waiting for room
    bool looking_ = false;           // a look is set
    bool moved_ = false;             // something moved since the last look
    int quiet_ = 0;                  // looks in a row that found nothing moved
};

} // namespace desk::gtk
