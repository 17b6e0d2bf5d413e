// Bytes a page's call carries, handed to the host before the call by the bridge's channel as the
// body of a request to the content scheme, rather than inside the call's message, which the main
// thread would read whole. Only the channel knows the call key that such a request must carry,
// and the name it is sent under; the call's message names it, and the call takes the bytes
// once. The bytes waiting at once, those still being read included, have a total bound: past it
// a body is refused unread. Each upload is let go on a timer of its own, KEPT after it arrived,
// when no call has taken it by then; a call that fails before taking its bytes lets them go.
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

    // Any thread: keeps `bytes`, read into `room`, under the name `url` ends with. The HTTP
    // status to answer with: 200 when kept; 403 when `key` is not the call key, or the name is
    // not one the channel draws (32 lowercase hexadecimal digits) or already in use; 400 when
    // the bytes are not the size the room was made for.
    int put(std::string_view url, std::string_view key, std::vector<std::uint8_t> bytes, Room room);

    // Any thread: the bytes kept under `name`, once; nothing when none are.
    std::optional<std::vector<std::uint8_t>> take(std::string_view name);

  private:
    struct Kept {
        std::vector<std::uint8_t> bytes;
        Room room;
        std::uint64_t serial; // which upload under its name the timer is for
    };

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
