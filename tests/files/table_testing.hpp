// Test helpers: reading the original files from disk, and the check that a generated table
// holds exactly the files of its folder.
#pragma once

#include "platform/core/files/embedded_file_table.hpp"
#include "platform/core/files/perfect_hash.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace files_testing {

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file under `root` with the key the generator gives it.
inline std::vector<std::pair<std::string, std::filesystem::path>>
files_under(const std::filesystem::path& root) {
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.emplace_back("/" + entry.path().lexically_relative(root).generic_string(),
                               entry.path());
    return files;
}

// Strings near a key that must not be found unless they are keys themselves: another case,
// an added or a missing character, a separator more or less.
inline std::set<std::string> near_misses(std::string_view key) {
    const std::string k(key);
    std::string upper = k;
    std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return {upper, k.substr(1), k + "/", k + "x", k.substr(0, k.size() - 1), "/" + k, k + '\0'};
}

// The table holds every regular file under `root` at its key's own slot, gives back its bytes,
// and finds no other string near those keys.
inline void expect_holds_folder_exactly(const desk::EmbeddedFileTable& table,
                                        const std::filesystem::path& root) {
    const auto files = files_under(root);
    const auto entries = table.files().entries;
    ASSERT_EQ(entries.size(), files.size());
    std::set<std::string> others;
    for (const auto& [key, path] : files) {
        const desk::EmbeddedFile* found = table.find(key);
        ASSERT_NE(found, nullptr) << key;
        const auto slot = desk::files::slot_of(key, table.files().hash_key,
                                               table.files().displacements, entries.size());
        EXPECT_EQ(found, &entries[*slot]) << key;
        const auto bytes = table.get(desk::FileKey::from_path(key));
        ASSERT_TRUE(bytes.has_value()) << key;
        EXPECT_EQ(*bytes, read_bytes(path)) << key;
        others.merge(near_misses(key));
    }
    for (const auto& [key, path] : files)
        others.erase(key);
    for (const std::string& other : others)
        EXPECT_EQ(table.find(other), nullptr) << testing::PrintToString(other);
}

} // namespace files_testing
