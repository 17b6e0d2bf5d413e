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

int BridgeUploads::put(std::string_view url, std::string_view key, std::vector<std::uint8_t> bytes,
                       Room room) {
    constexpr int REFUSED = 403;
    if (!admits(key) || !serves(url))
        return REFUSED;
    const std::string_view name = url.substr(base_.size());
    if (!drawn_name(name))
        return REFUSED;
    if (bytes.size() != room.size())
        return 400;
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(mutex_);
        serial = next_serial_++;
        if (!kept_bytes_.emplace(std::string(name), Kept{std::move(bytes), std::move(room), serial})
                 .second)
            return REFUSED;
    }
    schedule_(kept_, [weak = weak_from_this(), name = std::string(name), serial] {
        auto uploads = weak.lock();
        if (!uploads)
            return;
        std::unique_lock lock(uploads->mutex_);
        auto found = uploads->kept_bytes_.find(name);
        if (found == uploads->kept_bytes_.end() || found->second.serial != serial)
            return;
        // Freed outside the lock: a large block takes a while to give back.
        auto node = uploads->kept_bytes_.extract(found);
        lock.unlock();
    });
    return 200;
}

std::optional<std::vector<std::uint8_t>> BridgeUploads::take(std::string_view name) {
    std::unique_lock lock(mutex_);
    auto found = kept_bytes_.find(name);
    if (found == kept_bytes_.end())
        return std::nullopt;
    auto node = kept_bytes_.extract(found);
    lock.unlock();
    return std::move(node.mapped().bytes);
}

} // namespace desk::gtk
