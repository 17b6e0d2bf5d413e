#include "platform/linux/gtk/bridge_uploads.hpp"

#include <algorithm>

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

BridgeUploads::BridgeUploads(std::string scheme, std::string call_key,
                             std::chrono::milliseconds kept)
    : base_(scheme + "://localhost" + std::string(PATH)), call_key_(std::move(call_key)),
      kept_(kept) {}

bool BridgeUploads::serves(std::string_view url) const { return url.starts_with(base_); }

bool BridgeUploads::admits(std::string_view key) const { return same_key(key, call_key_); }

int BridgeUploads::put(std::string_view url, std::string_view key,
                       std::vector<std::uint8_t> bytes) {
    constexpr int REFUSED = 403;
    if (!admits(key) || !serves(url))
        return REFUSED;
    const std::string_view name = url.substr(base_.size());
    if (!drawn_name(name))
        return REFUSED;
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    let_go_old(now);
    if (!kept_bytes_.emplace(std::string(name), Kept{std::move(bytes), now}).second)
        return REFUSED;
    return 200;
}

std::optional<std::vector<std::uint8_t>> BridgeUploads::take(std::string_view name) {
    std::lock_guard lock(mutex_);
    let_go_old(Clock::now());
    auto found = kept_bytes_.find(name);
    if (found == kept_bytes_.end())
        return std::nullopt;
    auto bytes = std::move(found->second.bytes);
    kept_bytes_.erase(found);
    return bytes;
}

void BridgeUploads::let_go_old(Clock::time_point now) {
    std::erase_if(kept_bytes_, [&](const auto& entry) { return now - entry.second.since > kept_; });
}

} // namespace desk::gtk
