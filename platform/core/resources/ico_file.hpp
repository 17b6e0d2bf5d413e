// Reading the directory of an ICO file: the images that the build puts into an icon group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace desk::resources {

// The largest ICO file the build reads; an icon group of six PNG images is a few tens of KiB.
inline constexpr std::size_t MAX_ICO_BYTES = 4 * 1024 * 1024;

struct IcoEntry {
    std::uint16_t width;  // pixels; the directory's 0 stands for 256
    std::uint16_t height; // likewise
    std::uint8_t colour_count;
    std::uint16_t planes;
    std::uint16_t bit_count;
    std::span<const std::uint8_t> png; // the image's bytes inside the file: a complete PNG file
};

// The images of `file` in directory order. Fails, with a text saying what is wrong, unless the
// header is that of an icon (reserved 0, type 1, at least one image), the directory and every
// image lie inside the file, and every image is a PNG file of the size its entry gives.
std::expected<std::vector<IcoEntry>, std::string> read_ico(std::span<const std::uint8_t> file);

} // namespace desk::resources
