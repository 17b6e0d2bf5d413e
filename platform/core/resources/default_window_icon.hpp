// The application's default window icon: its main icon group, read from the executable's
// resources at the size the system uses for large icons.
#pragma once

#include "platform/core/context/image.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace desk {

struct IconMetrics {
    int width;  // the system's large-icon width; 0 or less means unknown
    int height; // likewise
};

// The system's large-icon size as the platform reports it (may be 0 when unknown).
IconMetrics system_large_icon_metrics();

// Loads icon group `group_id` of this executable at width x height (each 0 or less taken
// as 32): the group's image that fits best, scaled to exactly that size, as RGBA rows.
std::expected<Image, std::string> load_icon_resource(std::uint16_t group_id, IconMetrics size);

// The application icon at the system's large-icon size; absent on any failure, which is
// reported at WARN under the framework's target.
std::optional<Image> load_default_window_icon();

} // namespace desk
