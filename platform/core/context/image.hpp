// A picture in memory: RGBA bytes, rows top to bottom, no gap between rows.
#pragma once

#include <cstdint>
#include <vector>

namespace desk {

struct Image {
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes, alpha not premultiplied
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Image&) const = default;
};

} // namespace desk
