#include "platform/linux/gtk/bridge_uploads.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace desk::gtk {

namespace {

// Compares every character whatever the first difference, so that the time taken tells nothing
// of how much of a key was right.
bool same_key(std::string_view a, std::string_view b) {
    unsigned char differ = a.size() != b.size();
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

bool drawn_name(std::string_view name) {
    return name.size() == 32 && std::ranges::all_of(name, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

BridgeUploads::Room::Room(std::shared_ptr<std::atomic<std::size_t>> held, std::size_t size)
    : held_(std::move(held)), size_(size) {}

BridgeUploads::Room::Room(Room&& other) noexcept
    : held_(std::move(other.held_)), size_(std::exchange(other.size_, 0)) {}

BridgeUploads::Room::~Room() {
    if (held_)
        held_->fetch_sub(size_);
}

BridgeUploads::BridgeUploads(std::string scheme, std::string call_key, Schedule schedule,
                             std::chrono::milliseconds kept, std::size_t most)
    : base_(scheme + "://localhost" + std::string(PATH)), call_key_(std::move(call_key)),
      schedule_(std::move(schedule)), kept_(kept), most_(most) {}

bool BridgeUploads::serves(std::string_view url) const {
    return url.starts_with(base_);
}

bool BridgeUploads::admits(std::string_view key) const {
    return same_key(key, call_key_);
}

std::expected<BridgeUploads::Room, int> BridgeUploads::reserve(std::string_view size) {
    std::size_t wanted = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), wanted);
    if (size.empty() || error == std::errc::invalid_argument || end != size.data() + size.size())
        return std::unexpected(411);
    if (error == std::errc::result_out_of_range || wanted > MAX_BRIDGE_BYTES)
        return std::unexpected(413);
    std::size_t held = held_->load();
    do {
        if (held > most_ || wanted > most_ - held)
            return std::unexpected(503);
    } while (!held_->compare_exchange_weak(held, held + wanted));
    return Room(held_, wanted);
}

int BridgeUploads::receive(std::string_view url, std::string_view key, std::string_view size,
                           const Read& read) {
    constexpr int REFUSED = 403;
    if (!admits(key) || !serves(url))
        return REFUSED;
    std::string_view name = url.substr(base_.size());
    std::size_t from = 0;
    if (const auto query = name.find('?'); query != std::string_view::npos) {
        constexpr std::string_view at = "from=";
        const auto value = name.substr(query + 1);
        const auto digits = value.substr(std::min(at.size(), value.size()));
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), from);
        if (!value.starts_with(at) || digits.empty() || error != std::errc() ||
            end != digits.data() + digits.size() || from == 0)
            return REFUSED;
        name = name.substr(0, query);
    }
    if (!drawn_name(name))
        return REFUSED;
    return from == 0 ? first_piece(name, size, read) : next_piece(name, from, size, read);
}

int BridgeUploads::first_piece(std::string_view name, std::string_view size, const Read& read) {
    auto room = reserve(size);
    if (!room)
        return room.error();
    {
        std::lock_guard lock(mutex_);
        if (kept_bytes_.contains(name))
            return 403;
    }
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(room->size());
    const std::size_t piece = std::min(PIECE, bytes->size());
    if (!read(std::span(bytes->data(), piece)))
        return 400;
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(mutex_);
        serial = next_serial_++;
        if (!kept_bytes_
                 .emplace(std::string(name),
                          Kept{std::move(bytes), std::move(*room), serial, piece, false})
                 .second)
            return 403;
    }
    let_go_later(name, serial, piece);
    return 200;
}

void BridgeUploads::let_go_later(std::string_view name, std::uint64_t serial, std::size_t come) {
    schedule_(kept_, [weak = weak_from_this(), name = std::string(name), serial, come] {
        auto uploads = weak.lock();
        if (!uploads)
            return;
        std::unique_lock lock(uploads->mutex_);
        auto found = uploads->kept_bytes_.find(name);
        // A piece that came since set a timer of its own.
        if (found == uploads->kept_bytes_.end() || found->second.serial != serial ||
            found->second.come != come || found->second.reading)
            return;
        // Freed outside the lock: a large block takes a while to give back.
        auto node = uploads->kept_bytes_.extract(found);
        lock.unlock();
    });
}

int BridgeUploads::next_piece(std::string_view name, std::size_t from, std::string_view size,
                              const Read& read) {
    constexpr int WRONG = 400;
    std::shared_ptr<std::vector<std::uint8_t>> bytes;
    std::uint64_t serial = 0;
    std::size_t piece = 0;
    {
        std::unique_lock lock(mutex_);
        auto found = kept_bytes_.find(name);
        if (found == kept_bytes_.end())
            return 403;
        Kept& kept = found->second;
        const std::size_t whole = kept.bytes->size();
        if (kept.reading || from != kept.come || from >= whole || size != std::to_string(whole)) {
            auto node = kept_bytes_.extract(found);
            lock.unlock();
            return WRONG;
        }
        kept.reading = true;
        bytes = kept.bytes;
        serial = kept.serial;
        piece = std::min(PIECE, whole - from);
    }
    const bool whole = read(std::span(bytes->data() + from, piece));
    std::unique_lock lock(mutex_);
    auto found = kept_bytes_.find(name);
    if (found == kept_bytes_.end() || found->second.serial != serial)
        return WRONG; // let go meanwhile
    if (!whole) {
        auto node = kept_bytes_.extract(found);
        lock.unlock();
        return WRONG;
    }
    found->second.come += piece;
    found->second.reading = false;
    const std::size_t come = found->second.come;
    lock.unlock();
    let_go_later(name, serial, come);
    return 200;
}

std::optional<std::vector<std::uint8_t>> BridgeUploads::take(std::string_view name) {
    std::unique_lock lock(mutex_);
    auto found = kept_bytes_.find(name);
    if (found == kept_bytes_.end())
        return std::nullopt;
    auto node = kept_bytes_.extract(found);
    lock.unlock();
    const Kept& kept = node.mapped();
    if (kept.reading || kept.come != kept.bytes->size())
        return std::nullopt;
    return std::move(*kept.bytes);
}

} // namespace desk::gtk
