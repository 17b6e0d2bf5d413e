#include "platform/linux/gtk/byte_budget.hpp"

#include <algorithm>
#include <utility>

namespace desk::gtk {

ByteBudget::Room::Room(std::shared_ptr<ByteBudget> budget, std::size_t size)
    : budget_(std::move(budget)), size_(size) {}

ByteBudget::Room::Room(Room&& other) noexcept
    : budget_(std::move(other.budget_)), size_(std::exchange(other.size_, 0)) {}

ByteBudget::Room::~Room() {
    if (budget_)
        budget_->give_back(size_);
}

void ByteBudget::ask(std::size_t size, std::uint64_t page, Granted granted) {
    std::unique_lock lock(mutex_);
    if (page < first_page_) {
        lock.unlock();
        return granted(std::nullopt);
    }
    if (waiting_.empty() && (held_ == 0 || (held_ <= most_ && size <= most_ - held_))) {
        held_ += size;
        lock.unlock();
        return granted(Room(shared_from_this(), size));
    }
    waiting_.push_back(Ask{size, page, std::move(granted)});
}

void ByteBudget::admit(std::deque<std::pair<Granted, Room>>& admitted) {
    while (!waiting_.empty()) {
        Ask& next = waiting_.front();
        if (held_ != 0 && (held_ > most_ || next.size > most_ - held_))
            return;
        held_ += next.size;
        admitted.emplace_back(std::move(next.granted), Room(shared_from_this(), next.size));
        waiting_.pop_front();
    }
}

void ByteBudget::give_back(std::size_t size) {
    std::deque<std::pair<Granted, Room>> admitted;
    {
        std::lock_guard lock(mutex_);
        held_ -= size;
        admit(admitted);
    }
    for (auto& [granted, room] : admitted)
        granted(std::move(room));
}

void ByteBudget::give_up(std::deque<Ask> asks) {
    for (Ask& ask : asks)
        ask.granted(std::nullopt);
}

void ByteBudget::pages_gone_before(std::uint64_t page) {
    std::deque<Ask> gone;
    std::deque<std::pair<Granted, Room>> admitted;
    {
        std::lock_guard lock(mutex_);
        first_page_ = std::max(first_page_, page);
        std::deque<Ask> kept;
        for (Ask& ask : waiting_)
            (ask.page < page ? gone : kept).push_back(std::move(ask));
        waiting_ = std::move(kept);
        admit(admitted);
    }
    give_up(std::move(gone));
    for (auto& [granted, room] : admitted)
        granted(std::move(room));
}

void ByteBudget::give_up_waiting() {
    std::deque<Ask> gone;
    {
        std::lock_guard lock(mutex_);
        gone.swap(waiting_);
    }
    give_up(std::move(gone));
}

std::size_t ByteBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::size_t ByteBudget::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

} // namespace desk::gtk
