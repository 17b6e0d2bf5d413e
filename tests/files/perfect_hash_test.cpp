// The perfect-hash layout search and the look-up over what it finds.
#include "platform/core/files/perfect_hash.hpp"
#include "tools/embed/perfect_hash_builder.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Minimal element for PerfectHashMap: key() returns a view into its own text, so that view is
// valid only while the Entry is alive and its text is unchanged.
struct Entry {
    std::string text;
    std::string_view key() const { return text; }
};

// Lays the keys out, stores them in slot order and checks that each one is found in its own
// slot through the map, as a generated table would be used.
void expect_every_key_found(const std::vector<std::string>& keys) {
    // The views point into the caller's strings, so those strings must outlive the whole build and
    // every check that follows.
    const std::vector<std::string_view> views(keys.begin(), keys.end());
    const auto layout = desk::embed::build_perfect_hash(views);
    ASSERT_TRUE(layout.has_value()) << layout.error();
    ASSERT_EQ(layout->order.size(), keys.size());
    // Each displacement pair serves one bucket, so n keys need n / KEYS_PER_BUCKET pairs rounded
    // up. For example, 6 keys with 5 per bucket would give (6 + 4) / 5 = 2 pairs.
    EXPECT_EQ(layout->pairs.size(),
              (keys.size() + desk::embed::KEYS_PER_BUCKET - 1) / desk::embed::KEYS_PER_BUCKET);
    // The order must be a permutation of the key indices: a repeated index would leave some other
    // key without a slot.
    EXPECT_EQ(std::set<std::size_t>(layout->order.begin(), layout->order.end()).size(),
              keys.size());

    std::vector<Entry> entries;
    // Slot i receives the key at index order[i], which is the same layout a generated table stores
    // its files in.
    for (std::size_t key_index : layout->order)
        entries.push_back({keys[key_index]});
    const desk::PerfectHashMap<Entry> map{layout->pairs, entries, layout->hash_key};
    for (std::size_t slot = 0; slot < entries.size(); ++slot) {
        const Entry* found = map.find(entries[slot].text);
        // The test compares addresses, not text, so it proves that each key lands in its own slot
        // and not merely at some entry with the same string.
        ASSERT_EQ(found, &entries[slot]) << entries[slot].text;
    }
}

TEST(PerfectHashBuilder, PlacesSetsOfEverySize) {
    // The sizes run from a single key to a couple of thousand, and every key is built from the
    // same pattern with only the number changing.
    for (const std::size_t count : {1u, 2u, 5u, 6u, 81u, 2000u}) {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < count; ++i)
            keys.push_back("/assets/file-" + std::to_string(i) + ".woff2");
        SCOPED_TRACE(count);
        expect_every_key_found(keys);
    }
}

TEST(PerfectHashBuilder, PlacesKeysThatDifferOnlyInCaseOrLength) {
    // The map has to tell apart the empty key, the lone separator, keys that differ only in letter
    // case, and keys that differ by one trailing character.
    expect_every_key_found({"/a", "/A", "/a/", "", "/", "/ab", "/aB", "/index.html"});
}

TEST(PerfectHashBuilder, NoKeysGiveAnEmptyMapThatFindsNothing) {
    const auto layout = desk::embed::build_perfect_hash({});
    ASSERT_TRUE(layout.has_value());
    EXPECT_TRUE(layout->pairs.empty());
    EXPECT_TRUE(layout->order.empty());
    // With no pairs and no entries, find must answer nullptr for any string, the empty one
    // included.
    const desk::PerfectHashMap<Entry> map{layout->pairs, {}, layout->hash_key};
    EXPECT_EQ(map.find("/index.html"), nullptr);
    EXPECT_EQ(map.find(""), nullptr);
}

TEST(PerfectHashBuilder, SameKeysGiveTheSameLayout) {
    // Two builds over the same keys must agree on the hash key and the order, so the same input
    // always produces the same generated table.
    const std::vector<std::string_view> keys = {"/index.html", "/assets/a.js", "/assets/b.css"};
    const auto first = desk::embed::build_perfect_hash(keys);
    const auto second = desk::embed::build_perfect_hash(keys);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->hash_key, second->hash_key);
    EXPECT_EQ(first->order, second->order);
}

TEST(PerfectHashBuilder, RefusesDuplicateKeys) {
    const std::vector<std::string_view> keys = {"/a", "/b", "/a"};
    const auto layout = desk::embed::build_perfect_hash(keys);
    ASSERT_FALSE(layout.has_value());
    // The failure is reported through the error text, and that text must mention the repeated key.
    EXPECT_NE(layout.error().find("same key"), std::string::npos);
}

TEST(PerfectHashMap, PairsWithoutSlotsFindNothing) {
    // A malformed table must not divide by its zero slots.
    const desk::DisplacementPair pair{1, 0};
    const desk::PerfectHashMap<Entry> map{{&pair, 1}, {}, 42};
    EXPECT_EQ(map.find("/index.html"), nullptr);
}

} // namespace
