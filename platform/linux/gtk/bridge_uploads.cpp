#include "platform/linux/gtk/bridge_uploads.hpp"

#include "platform/core/permissions/call_key.hpp"
#include "platform/core/permissions/secret_name.hpp"

#include <algorithm>
#include <charconv>
#include <expected>
#include <utility>

namespace desk::gtk {

namespace {

constexpr int REFUSED = 403;
constexpr int WRONG = 400;
constexpr int PAGE_GONE = 410;

// The whole upload's size as a piece announces it: decimal digits only, within the bound.
std::expected<std::size_t, int> size_of(std::string_view text) {
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size())
        return std::unexpected(411);
    if (error == std::errc::result_out_of_range || size > MAX_BRIDGE_BYTES)
        return std::unexpected(413);
    return size;
}

// Where a piece goes: after the first, "?from=" and a positive offset, nothing else.
std::optional<std::size_t> offset_of(std::string_view query) {
    constexpr std::string_view at = "from=";
    if (!query.starts_with(at))
        return std::nullopt;
    const auto digits = query.substr(at.size());
    std::size_t from = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), from);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || from == 0)
        return std::nullopt;
    return from;
}

} // namespace

BridgeUploads::BridgeUploads(std::string scheme, std::string call_key, Schedule schedule,
                             Run elsewhere, std::size_t most)
    : base_(scheme + "://localhost" + std::string(PATH)), call_key_(std::move(call_key)),
      schedule_(std::move(schedule)), elsewhere_(std::move(elsewhere)),
      budget_(std::make_shared<ByteBudget>(most)) {}

bool BridgeUploads::serves(std::string_view url) const {
    return url.starts_with(base_);
}

bool BridgeUploads::admits(std::string_view key) const {
    return same_secret(call_key_, key);
}

void BridgeUploads::receive(std::string_view url, std::string_view key, std::string_view size,
                            Read read, Answer answer) {
    if (!admits(key) || !serves(url))
        return answer(REFUSED);
    std::string_view name = url.substr(base_.size());
    std::size_t from = 0;
    if (const auto query = name.find('?'); query != std::string_view::npos) {
        const auto offset = offset_of(name.substr(query + 1));
        if (!offset)
            return answer(REFUSED);
        from = *offset;
        name = name.substr(0, query);
    }
    if (!is_secret_name(name))
        return answer(REFUSED);
    if (from != 0)
        return next_piece(name, from, size, read, answer);
    const auto whole = size_of(size);
    if (!whole)
        return answer(whole.error());
    first_piece(std::string(name), *whole, std::move(read), std::move(answer));
}

void BridgeUploads::first_piece(std::string name, std::size_t size, Read read, Answer answer) {
    const std::size_t piece = std::min(PIECE, size);
    const std::uint64_t page = page_;
    int refused = 0;
    {
        std::lock_guard lock(mutex_);
        if (kept_bytes_.contains(name))
            refused = REFUSED;
        else if (waiting_pieces_ > WAITING_MOST || piece > WAITING_MOST - waiting_pieces_)
            refused = 503;
        else
            waiting_pieces_ += piece;
        moved_ = true;
        look_later();
    }
    if (refused != 0)
        return answer(refused);
    budget_->ask(size, page,
                 [weak = weak_from_this(), page, piece, name = std::move(name),
                  read = std::move(read),
                  answer = std::move(answer)](std::optional<ByteBudget::Room> room) mutable {
                     auto uploads = weak.lock();
                     if (!uploads)
                         return answer(PAGE_GONE);
                     {
                         std::lock_guard lock(uploads->mutex_);
                         uploads->waiting_pieces_ -= piece;
                     }
                     if (!room)
                         return answer(uploads->page_ != page ? PAGE_GONE : 504);
                     // The body is read away from the thread that made the room.
                     auto held = std::make_shared<ByteBudget::Room>(std::move(*room));
                     uploads->elsewhere_([uploads, page, name = std::move(name), held,
                                          read = std::move(read), answer = std::move(answer)] {
                         uploads->read_first(page, name, std::move(*held), read, answer);
                     });
                 });
}

void BridgeUploads::read_first(std::uint64_t page, const std::string& name, ByteBudget::Room room,
                               const Read& read, const Answer& answer) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(room.size());
    const std::size_t piece = std::min(PIECE, bytes->size());
    if (!read(std::span(bytes->data(), piece)))
        return answer(WRONG);
    int status = 200;
    {
        std::lock_guard lock(mutex_);
        if (page != page_) {
            status = PAGE_GONE; // the bytes go outside the lock, with this function's end
        } else if (kept_bytes_.contains(name)) {
            status = REFUSED;
        } else {
            kept_bytes_.try_emplace(name, Kept{std::move(bytes),
                                               std::make_shared<ByteBudget::Room>(std::move(room)),
                                               next_serial_++, piece, false, 0});
            moved_ = true;
            look_later();
        }
    }
    answer(status);
}

void BridgeUploads::next_piece(std::string_view name, std::size_t from, std::string_view size,
                               const Read& read, const Answer& answer) {
    std::shared_ptr<std::vector<std::uint8_t>> bytes;
    std::uint64_t serial = 0;
    std::size_t piece = 0;
    {
        std::unique_lock lock(mutex_);
        auto found = kept_bytes_.find(name);
        if (found == kept_bytes_.end())
            return answer(REFUSED);
        Kept& kept = found->second;
        const std::size_t whole = kept.bytes->size();
        if (kept.reading || from != kept.come || from >= whole || size != std::to_string(whole)) {
            auto node = kept_bytes_.extract(found);
            lock.unlock();
            return answer(WRONG);
        }
        kept.reading = true;
        kept.idle = 0;
        moved_ = true;
        bytes = kept.bytes;
        serial = kept.serial;
        piece = std::min(PIECE, whole - from);
    }
    elsewhere_([uploads = shared_from_this(), name = std::string(name), bytes, serial, from, piece,
                read, answer] {
        const bool whole = read(std::span(bytes->data() + from, piece));
        std::unique_lock lock(uploads->mutex_);
        auto found = uploads->kept_bytes_.find(name);
        if (found == uploads->kept_bytes_.end() || found->second.serial != serial) {
            lock.unlock();
            return answer(WRONG); // let go meanwhile
        }
        if (!whole) {
            auto node = uploads->kept_bytes_.extract(found);
            lock.unlock();
            return answer(WRONG);
        }
        found->second.come += piece;
        found->second.reading = false;
        found->second.idle = 0;
        uploads->moved_ = true;
        lock.unlock();
        answer(200);
    });
}

std::optional<std::vector<std::uint8_t>> BridgeUploads::take(std::string_view name) {
    std::unique_lock lock(mutex_);
    auto found = kept_bytes_.find(name);
    if (found == kept_bytes_.end())
        return std::nullopt;
    auto node = kept_bytes_.extract(found);
    moved_ = true;
    lock.unlock();
    const Kept& kept = node.mapped();
    if (kept.reading || kept.come != kept.bytes->size())
        return std::nullopt;
    return std::move(*kept.bytes);
}

void BridgeUploads::page_gone() {
    std::map<std::string, Kept, std::less<>> gone;
    std::uint64_t page = 0;
    {
        std::lock_guard lock(mutex_);
        page = ++page_;
        gone.swap(kept_bytes_);
    }
    gone.clear(); // outside the lock: the room it gives back may let a wait in
    budget_->pages_gone_before(page);
}

void BridgeUploads::look_later() {
    if (looking_)
        return;
    looking_ = true;
    schedule_(SWEEP, [weak = weak_from_this()] {
        if (auto uploads = weak.lock())
            uploads->look();
    });
}

void BridgeUploads::look() {
    std::vector<decltype(kept_bytes_)::node_type> gone;
    bool give_up = false;
    {
        std::lock_guard lock(mutex_);
        looking_ = false;
        for (auto at = kept_bytes_.begin(); at != kept_bytes_.end();) {
            auto here = at++;
            if (!here->second.reading && ++here->second.idle >= IDLE_SWEEPS)
                gone.push_back(kept_bytes_.extract(here));
        }
        quiet_ = moved_ ? 0 : quiet_ + 1;
        moved_ = false;
        give_up = quiet_ >= QUIET_SWEEPS;
        if (give_up)
            quiet_ = 0;
        if (!kept_bytes_.empty() || waiting_pieces_ > 0 || budget_->held() > 0)
            look_later();
    }
    gone.clear(); // outside the lock, as above
    if (give_up)
        budget_->give_up_waiting();
}

} // namespace desk::gtk
