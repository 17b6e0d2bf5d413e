#include "platform/core/app/services/image_limits.hpp"

#include <limits>
#include <optional>

namespace desk {

namespace {

// a * b, or nothing when the product does not fit.
std::optional<std::uint64_t> times(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::nullopt;
    return a * b;
}

} // namespace

std::expected<std::size_t, std::string> rgba_size(std::uint64_t width, std::uint64_t height) {
    const std::string dimensions = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0)
        return std::unexpected("the image has no pixels: " + dimensions);
    auto pixels = times(width, height);
    auto bytes = pixels ? times(*pixels, 4) : std::nullopt;
    if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || !bytes ||
        *bytes > MAX_IMAGE_RGBA_BYTES)
        return std::unexpected("the image is too large: " + dimensions + " pixels (at most " +
                               std::to_string(MAX_IMAGE_SIDE) + " on a side and " +
                               std::to_string(MAX_IMAGE_RGBA_BYTES) + " bytes of RGBA)");
    return static_cast<std::size_t>(*bytes);
}

} // namespace desk
