// Compression of one file into one brotli stream as the embedded tables store it.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace desk::embed {

// Every stream declares this sliding window (2^22 bytes), whatever the file's size, so that
// one decoder set-up fits all.
inline constexpr int WINDOW_BITS = 22;
inline constexpr int QUALITY = 11;

// One complete brotli stream of `data` (also for empty data), at the highest quality.
std::expected<std::vector<std::uint8_t>, std::string> compress(std::span<const std::uint8_t> data);

} // namespace desk::embed
