// Reading a build output folder: every regular file under it with its URL key.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace desk::embed {

struct SourceFile {
    std::string key; // "/" and the path relative to the folder, "/"-separated, case kept
    std::vector<std::uint8_t> bytes;
};

// Every regular file under `root`, in byte order of their keys. Fails when the folder is
// missing or a file cannot be read.
std::expected<std::vector<SourceFile>, std::string> read_tree(const std::filesystem::path& root);

// The whole content of one file.
std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path);

} // namespace desk::embed
