// The text form of a command key: the name under which a page calls a host operation and
// under which the permission table lists it.
//
// A key that names a service reads "desk:" + service identifier + "|" + operation name,
// e.g. "desk:window|start_dragging". Service identifiers never hold "|", so keys of
// different services never collide even when their operation names are equal. A key
// without the marker names no service: it is a command of the application itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace desk {

inline constexpr std::string_view command_marker = "desk:";
inline constexpr char command_separator = '|';

std::string make_command_key(std::string_view service, std::string_view operation);

struct SplitCommandKey {
    std::string_view service;   // between the marker and the first separator (or the end)
    std::string_view operation; // up to the next separator; empty without a separator
};

// The service and operation a key names, or nothing for a key without the marker.
std::optional<SplitCommandKey> split_command_key(std::string_view key);

} // namespace desk
