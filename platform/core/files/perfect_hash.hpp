// The perfect-hash look-up used by the embedded tables: a keyed SipHash-1-3 of the key picks a
// displacement pair, and the pair turns the hash into the one slot where the key can stand.
// The pairs and the hash key are found when the table is generated, so a look-up costs one
// hash, one pair read and one key comparison, and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace desk {

// One bucket's displacement: stored as two unsigned 32-bit little-endian numbers.
struct DisplacementPair {
    std::uint32_t d1;
    std::uint32_t d2;
};

namespace files {

// The three 32-bit values a key's hash is split into.
struct KeyHashes {
    std::uint32_t g;  // selects the displacement pair
    std::uint32_t f1; // multiplied by d1
    std::uint32_t f2; // added to d2
};

// SipHash-1-3 (128-bit) of the key's bytes with k0 = 0 and k1 = hash_key, split into g, f1, f2.
KeyHashes key_hashes(std::string_view key, std::uint64_t hash_key) noexcept;

// The slot of a key with these hashes: (d1 * f1 + d2 + f2) mod 2^32, then mod slot_count, with
// the pair at g mod (number of pairs). Requires at least one pair and one slot.
std::size_t slot_for(const KeyHashes& hashes, std::span<const DisplacementPair> pairs,
                     std::size_t slot_count) noexcept;

// The only slot where the key may stand, or nothing when the table is empty.
std::optional<std::size_t> slot_of(std::string_view key, std::uint64_t hash_key,
                                   std::span<const DisplacementPair> pairs,
                                   std::size_t slot_count) noexcept;

} // namespace files

// A perfect-hash map over constant data. Entry must have `std::string_view key() const`.
// The map refers to its arrays and owns none of them.
template <class Entry> struct PerfectHashMap {
    std::span<const DisplacementPair> displacements;
    std::span<const Entry> entries; // in hash order: each entry stands at its own key's slot
    std::uint64_t hash_key = 0;

    // The entry whose key equals `key` byte for byte, or null. No other entry is examined.
    const Entry* find(std::string_view key) const noexcept {
        const auto slot = files::slot_of(key, hash_key, displacements, entries.size());
        if (!slot)
            return nullptr;
        const Entry& entry = entries[*slot];
        return entry.key() == key ? &entry : nullptr;
    }
};

} // namespace desk
