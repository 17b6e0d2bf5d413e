// Bytes a page's call carries, handed to the host before the call by the bridge's channel as the
// body of a request to the content scheme, rather than inside the call's message, which the main
// thread would read whole. Only the channel knows the call key that such a request must carry,
// and the name it is sent under; the call's message names it, and the call takes the bytes
// once. They come in pieces of PIECE bytes, in turn, so that the web view holds a piece of them
// at a time, never the whole. The bytes waiting at once, those still coming included, have a
// total bound: past it an upload is refused before its first piece is read. Each upload is let
// go on a timer of its own, KEPT after its latest piece arrived (once whole, KEPT after it
// arrived), when no call has taken it by then; a call that fails before taking its bytes lets
// them go.
#pragma once

#include "platform/core/app/backend.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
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
    static constexpr std::chrono::milliseconds KEPT{30'000};
    // Room for a few of the largest calls side by side; a page that sends more at once waits.
    static constexpr std::size_t MOST = 4 * MAX_BRIDGE_BYTES;
    static constexpr std::size_t PIECE = std::size_t(2) << 20;

    // Runs `work` once `delay` has passed, on any thread; `work` may outlive the store.
    using Schedule =
        std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

    // Requests must carry `call_key`; their address is <scheme>://localhost PATH <name>.
    BridgeUploads(std::string scheme, std::string call_key, Schedule schedule,
                  std::chrono::milliseconds kept = KEPT, std::size_t most = MOST);

    // Whether `url` is an address of this store, whatever its name.
    bool serves(std::string_view url) const;
    // The key check alone, so that a body is not read for a request that carries the wrong key.
    bool admits(std::string_view key) const;

    // A share of the total bound, given back when it goes: first while a body is read, then
    // while its bytes wait.
    class Room {
      public:
        Room(Room&& other) noexcept;
        Room& operator=(Room&&) = delete;
        ~Room();
        std::size_t size() const { return size_; }

      private:
        friend class BridgeUploads;
        Room(std::shared_ptr<std::atomic<std::size_t>> held, std::size_t size);
        std::shared_ptr<std::atomic<std::size_t>> held_;
        std::size_t size_;
    };
    // Any thread: room for a body of `size`, the size its request announces in decimal digits;
    // or the HTTP status to refuse it with: 411 when it is not such a size, 413 when it is over
    // MAX_BRIDGE_BYTES, 503 when the bytes waiting leave no room for it.
    std::expected<Room, int> reserve(std::string_view size);
    // The bytes held or being read, all names together.
    std::size_t held() const { return held_->load(); }

    // Reads a piece's body into exactly the bytes given: false when it holds more or fewer.
    using Read = std::function<bool(std::span<std::uint8_t>)>;
    // Any thread: a piece of the upload under the name at the end of `url`: the first at
    // <base><name>, each other at <base><name>?from=<offset>, where the piece before it ended.
    // Every piece announces the whole upload's `size` (as reserve reads it); each is PIECE bytes,
    // the last what remains. The HTTP status to answer with: 200 when kept; 403 when `key` is
    // not the call key, or the name is not one the channel draws (32 lowercase hexadecimal
    // digits), is in use already (a first piece) or is not in use (a later one); reserve's
    // refusals for a first piece; 400 when the piece is not where or of the size it should be,
    // and then the upload is let go.
    int receive(std::string_view url, std::string_view key, std::string_view size,
                const Read& read);

    // Any thread: the bytes kept under `name`, once, when they have all come; nothing when
    // none are, and they are let go when they have not all come.
    std::optional<std::vector<std::uint8_t>> take(std::string_view name);

  private:
    struct Kept {
        // Shared with the reading of a piece, which the timer or a take may outrun.
        std::shared_ptr<std::vector<std::uint8_t>> bytes;
        Room room;
        std::uint64_t serial; // which upload under its name the timer is for
        std::size_t come;     // the bytes of its pieces read so far
        bool reading;         // a piece of it being read
    };
    int first_piece(std::string_view name, std::string_view size, const Read& read);
    int next_piece(std::string_view name, std::size_t from, std::string_view size,
                   const Read& read);
    // Sets the timer of the upload `serial` under `name`, which lets it go KEPT after its piece
    // that ended at `come`, unless another has come since.
    void let_go_later(std::string_view name, std::uint64_t serial, std::size_t come);

    std::string base_;
    std::string call_key_;
    Schedule schedule_;
    std::chrono::milliseconds kept_;
    std::size_t most_;
    std::shared_ptr<std::atomic<std::size_t>> held_ = std::make_shared<std::atomic<std::size_t>>(0);
    std::mutex mutex_;
    std::map<std::string, Kept, std::less<>> kept_bytes_;
    std::uint64_t next_serial_ = 0;
};

} // namespace desk::gtk
