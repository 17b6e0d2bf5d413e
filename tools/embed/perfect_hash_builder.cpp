/*
 * Searches for a perfect-hash layout for a list of keys. build_perfect_hash rejects duplicate
 * keys, then hands hash keys drawn from a seeded SplitMix64 to try_hash_key until one of them
 * works. try_hash_key hashes each key once and groups the keys into buckets by g. It then places
 * the buckets largest first, scanning displacement pairs in order until every key of a bucket
 * lands in a free slot.
 */
#include "tools/embed/perfect_hash_builder.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>

namespace desk::embed {
namespace {

// Hash keys to try, from a fixed seed: reproducible builds, and a fresh key whenever one fails.
class SplitMix64 {
  public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

  private:
    std::uint64_t state_;
};

constexpr std::uint64_t SEED = 0x5d1f3c9a2b7e4610ULL;
constexpr int MAX_HASH_KEYS = 1000;

// Places the keys with one hash key, largest buckets first, each bucket with the first
// displacement pair that puts all its keys in free slots. Nothing when some bucket fits nowhere.
std::optional<PerfectHashLayout> try_hash_key(std::span<const std::string_view> keys,
                                              std::uint64_t hash_key) {
    const std::size_t n = keys.size();
    // Rounds up, so 12 keys give (12 + 4) / 5 = 3 buckets; 0 keys give 0, which leaves every loop
    // below empty and the layout without pairs or slots.
    const std::size_t bucket_count = (n + KEYS_PER_BUCKET - 1) / KEYS_PER_BUCKET;

    std::vector<files::KeyHashes> hashes;
    hashes.reserve(n);
    for (std::string_view key : keys)
        hashes.push_back(files::key_hashes(key, hash_key));

    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i)
        buckets[hashes[i].g % bucket_count].push_back(i);
    std::vector<std::size_t> by_size(bucket_count);
    std::iota(by_size.begin(), by_size.end(), 0);
    // Big buckets go first, while most slots are still free; equal sizes keep index order so the
    // search is reproducible.
    std::ranges::sort(by_size, [&](std::size_t a, std::size_t b) {
        return buckets[a].size() != buckets[b].size() ? buckets[a].size() > buckets[b].size()
                                                      : a < b;
    });

    PerfectHashLayout layout{hash_key, std::vector<DisplacementPair>(bucket_count), {}};
    constexpr std::size_t FREE = static_cast<std::size_t>(-1);
    std::vector<std::size_t> slot_owner(n, FREE);
    // Slots claimed by the pair being tried, marked with the try's number so that no clearing
    // is needed between tries.
    std::vector<std::uint64_t> claimed(n, 0);
    // Bumped before each try, so the zeros that claimed starts with never match a live try.
    std::uint64_t attempt = 0;
    std::vector<std::size_t> slots;

    for (std::size_t bucket : by_size) {
        bool placed = false;
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                ++attempt;
                slots.clear();
                const DisplacementPair pair{d1, d2};
                bool fits = true;
                for (std::size_t key : buckets[bucket]) {
                    const std::size_t slot = files::slot_for(hashes[key], {&pair, 1}, n);
                    // A slot is refused if an earlier bucket owns it, or if another key of this
                    // bucket already took it in this same try.
                    if (slot_owner[slot] != FREE || claimed[slot] == attempt) {
                        fits = false;
                        break;
                    }
                    claimed[slot] = attempt;
                    slots.push_back(slot);
                }
                if (!fits)
                    continue;
                // Slots are committed only once the whole bucket fits, so a failed try leaves
                // slot_owner untouched.
                for (std::size_t k = 0; k < slots.size(); ++k)
                    slot_owner[slots[k]] = buckets[bucket][k];
                layout.pairs[bucket] = pair;
                placed = true;
            }
        }
        // A bucket that fits under none of the n × n pairs sinks this hash key, and the caller
        // draws another.
        if (!placed)
            return std::nullopt;
    }
    // On success all n keys hold distinct slots out of n, so no FREE entry remains in order.
    layout.order = std::move(slot_owner);
    return layout;
}

} // namespace

std::expected<PerfectHashLayout, std::string>
build_perfect_hash(std::span<const std::string_view> keys) {
    // The set drops repeats, so a smaller size means some key occurs twice.
    if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size())
        return std::unexpected("two files have the same key");

    SplitMix64 candidates(SEED);
    for (int i = 0; i < MAX_HASH_KEYS; ++i) {
        if (auto layout = try_hash_key(keys, candidates.next()))
            return std::move(*layout);
    }
    return std::unexpected("no perfect-hash layout found for " + std::to_string(keys.size()) +
                           " keys after " + std::to_string(MAX_HASH_KEYS) + " hash keys");
}

} // namespace desk::embed
