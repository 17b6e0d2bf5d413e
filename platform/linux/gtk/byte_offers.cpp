#include "platform/linux/gtk/byte_offers.hpp"

#include "platform/core/permissions/secret_name.hpp"

#include <algorithm>
#include <charconv>

namespace desk::gtk {

ByteOffers::ByteOffers(std::string base, Schedule schedule, std::size_t most)
    : base_(std::move(base) + std::string(PATH)), schedule_(std::move(schedule)),
      budget_(std::make_shared<ByteBudget>(most)) {}

void ByteOffers::offer(std::uint64_t page, std::vector<AnswerBlock> blocks, Offered offered) {
    std::size_t total = 0;
    for (const auto& block : blocks)
        total += block ? block->size() : 0;
    budget_->ask(total, page,
                 [weak = weak_from_this(), page, blocks = std::move(blocks),
                  offered = std::move(offered)](std::optional<ByteBudget::Room> room) mutable {
                     auto offers = weak.lock();
                     if (!offers || !room)
                         return offered(std::unexpected(
                             std::string("the page that asked for these bytes has gone")));
                     offers->place(page, std::move(blocks), std::move(*room), offered);
                 });
}

void ByteOffers::place(std::uint64_t page, std::vector<AnswerBlock> blocks, ByteBudget::Room room,
                       const Offered& offered) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        auto name = draw_secret_name();
        if (!name)
            return offered(
                std::unexpected("the host could not name its bytes: " + std::move(name.error())));
        names.push_back(base_ + *name);
    }
    auto shared = std::make_shared<ByteBudget::Room>(std::move(room));
    std::vector<std::string> addresses;
    bool placed = false;
    {
        std::lock_guard lock(mutex_);
        placed = page == page_;
        if (placed) {
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                const std::size_t size = blocks[i] ? blocks[i]->size() : 0;
                addresses.push_back(names[i] + '#' + std::to_string(size));
                waiting_.emplace(std::move(names[i]), Waiting{std::move(blocks[i]), shared});
            }
            look_later();
        }
    }
    if (!placed)
        return offered(
            std::unexpected(std::string("the page that asked for these bytes has gone")));
    offered(std::move(addresses));
}

void ByteOffers::read_ended(std::string_view url) {
    std::lock_guard lock(mutex_);
    if (auto found = waiting_.find(url); found != waiting_.end()) {
        --found->second.reading;
        found->second.idle = 0;
    }
}

std::optional<ByteOffers::Piece> ByteOffers::take(std::string_view url) {
    // The fragment, the block's size, may reach the scheme with the address.
    url = url.substr(0, url.find('#'));
    std::size_t from = 0;
    if (const auto query = url.find('?'); query != std::string_view::npos) {
        constexpr std::string_view key = "from=";
        const auto value = url.substr(query + 1);
        if (!value.starts_with(key))
            return std::nullopt;
        const auto digits = value.substr(key.size());
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), from);
        if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
            return std::nullopt;
        url = url.substr(0, query);
    }
    AnswerBlock block;
    std::size_t end = 0;
    decltype(waiting_)::node_type read; // let go outside the lock: its room may let an answer in
    {
        std::lock_guard lock(mutex_);
        auto found = waiting_.find(url);
        if (found == waiting_.end() || from != found->second.next)
            return std::nullopt;
        block = found->second.block;
        const std::size_t size = block ? block->size() : 0;
        end = std::min(size, from + std::min(CHUNK, size - from));
        if (end == size) {
            read = waiting_.extract(found);
        } else {
            found->second.next = end;
            found->second.idle = 0;
            ++found->second.reading;
        }
    }
    struct Reading {
        std::weak_ptr<ByteOffers> offers;
        std::string url;
        ~Reading() {
            if (auto alive = offers.lock())
                alive->read_ended(url);
        }
    };
    Piece piece{{}, std::make_shared<const Reading>(weak_from_this(), std::string(url))};
    // Nobody changes the block: its piece is copied without holding up the other reads.
    if (block)
        piece.bytes.assign(block->begin() + static_cast<std::ptrdiff_t>(from),
                           block->begin() + static_cast<std::ptrdiff_t>(end));
    return piece;
}

void ByteOffers::page_gone() {
    decltype(waiting_) gone;
    std::uint64_t page = 0;
    {
        std::lock_guard lock(mutex_);
        page = ++page_;
        gone.swap(waiting_);
    }
    gone.clear(); // outside the lock, as in take
    budget_->pages_gone_before(page);
}

void ByteOffers::look_later() {
    if (looking_)
        return;
    looking_ = true;
    schedule_(SWEEP, [weak = weak_from_this()] {
        if (auto offers = weak.lock())
            offers->look();
    });
}

void ByteOffers::look() {
    std::vector<decltype(waiting_)::node_type> gone;
    {
        std::lock_guard lock(mutex_);
        looking_ = false;
        for (auto at = waiting_.begin(); at != waiting_.end();) {
            auto here = at++;
            if (here->second.reading == 0 && ++here->second.idle >= IDLE_SWEEPS)
                gone.push_back(waiting_.extract(here));
        }
        if (!waiting_.empty())
            look_later();
    }
    gone.clear(); // outside the lock, as in take
}

} // namespace desk::gtk
