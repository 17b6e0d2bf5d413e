#include "platform/core/files/perfect_hash.hpp"

#include "platform/core/files/siphash.hpp"

namespace desk::files {

KeyHashes key_hashes(std::string_view key, std::uint64_t hash_key) noexcept {
    const Hash128 h = siphash13_128(0, hash_key, key);
    return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
            static_cast<std::uint32_t>(h.h2)};
}

std::size_t slot_for(const KeyHashes& hashes, std::span<const DisplacementPair> pairs,
                     std::size_t slot_count) noexcept {
    const DisplacementPair& pair = pairs[hashes.g % pairs.size()];
    // Unsigned 32-bit arithmetic wraps, which is the mod 2^32 of the rule.
    const std::uint32_t mixed = pair.d1 * hashes.f1 + pair.d2 + hashes.f2;
    return mixed % slot_count;
}

std::optional<std::size_t> slot_of(std::string_view key, std::uint64_t hash_key,
                                   std::span<const DisplacementPair> pairs,
                                   std::size_t slot_count) noexcept {
    // A table without pairs holds nothing; one without slots could not hold anything either,
    // and must not reach the modulo below.
    if (pairs.empty() || slot_count == 0)
        return std::nullopt;
    return slot_for(key_hashes(key, hash_key), pairs, slot_count);
}

} // namespace desk::files
