// Finds a hash key and displacement pairs that give every key a slot of its own under the
// embedded tables' look-up rule.
#pragma once

#include "platform/core/files/perfect_hash.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace desk::embed {

struct PerfectHashLayout {
    std::uint64_t hash_key = 0;
    std::vector<DisplacementPair> pairs; // one per bucket of about KEYS_PER_BUCKET keys
    std::vector<std::size_t> order;      // order[slot] = index of the key standing in that slot
};

// Keys per displacement pair: fewer pairs make a smaller table, more make the search quicker.
inline constexpr std::size_t KEYS_PER_BUCKET = 5;

// The layout for these keys, which must be distinct. The search tries hash keys from a fixed
// sequence, so the same keys always give the same layout. No keys give no pairs and no slots.
std::expected<PerfectHashLayout, std::string>
build_perfect_hash(std::span<const std::string_view> keys);

} // namespace desk::embed
