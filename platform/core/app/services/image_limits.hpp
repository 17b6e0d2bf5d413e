// The largest picture the application makes, decodes or keeps for a page, and the size check
// every picture's dimensions pass before anything is allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace desk {

// An encoded picture (a file or the page's bytes) is read up to this size.
inline constexpr std::size_t MAX_ENCODED_IMAGE_BYTES = std::size_t(64) << 20;
// A picture in memory: at most this many pixels on a side and this many bytes of RGBA. Pictures
// here are icons; a page may still send one as a JSON array of numbers, some four times its size.
inline constexpr std::uint64_t MAX_IMAGE_SIDE = 16384;
inline constexpr std::size_t MAX_IMAGE_RGBA_BYTES = std::size_t(16) << 20;

// The RGBA byte count of a width x height picture, or why it cannot be had: no pixels, or more
// than the limits allow. Every product is checked: none wraps around to a small size.
std::expected<std::size_t, std::string> rgba_size(std::uint64_t width, std::uint64_t height);

} // namespace desk
