// A total bound on the bytes a store keeps for its web view's page, shared out in the order it
// was asked for. Room that does not fit waits its turn, for its whole size at once: no later ask
// goes ahead of it, and no clock runs against it here. When nothing is held, an ask larger than
// the bound gets in on its own, so that none waits for ever. What a page asked for is given up
// when that page goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace desk::gtk {

class ByteBudget : public std::enable_shared_from_this<ByteBudget> {
  public:
    explicit ByteBudget(std::size_t most) : most_(most) {}

    // A share of the bound, given back when it goes, on whatever thread lets go of it.
    class Room {
      public:
        Room(Room&& other) noexcept;
        Room& operator=(Room&&) = delete;
        ~Room();
        std::size_t size() const { return size_; }

      private:
        friend class ByteBudget;
        Room(std::shared_ptr<ByteBudget> budget, std::size_t size);
        std::shared_ptr<ByteBudget> budget_;
        std::size_t size_;
    };

    // Room, or nothing when the wait was given up.
    using Granted = std::function<void(std::optional<Room>)>;

    // Any thread: room for `size` bytes for the page `page`. `granted` runs before this returns
    // when the room is there and nobody waits ahead; otherwise on the thread that gives back the
    // room that lets it in, or that gives the wait up. Never under a lock of the budget's.
    void ask(std::size_t size, std::uint64_t page, Granted granted);
    // Gives up the waits of every page before `page`, and every ask of theirs from now on.
    void pages_gone_before(std::uint64_t page);
    // Gives up every wait.
    void give_up_waiting();

    std::size_t held() const;
    std::size_t waiting() const;

  private:
    struct Ask {
        std::size_t size;
        std::uint64_t page;
        Granted granted;
    };
    void give_back(std::size_t size);
    // Under the lock: the waits at the front that fit now, with their room.
    void admit(std::deque<std::pair<Granted, Room>>& admitted);
    // Runs each given-up wait, outside the lock.
    static void give_up(std::deque<Ask> asks);

    const std::size_t most_;
    mutable std::mutex mutex_;
    std::size_t held_ = 0;
    std::uint64_t first_page_ = 0;
    std::deque<Ask> waiting_;
};

} // namespace desk::gtk
