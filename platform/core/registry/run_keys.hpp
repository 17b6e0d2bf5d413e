// The two keys that make a program start at log-on, and how their approval list reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

namespace desk::registry {

inline constexpr std::string_view RUN_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view APPROVED_KEY =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// An approval value marks its entry switched off when it has 8 bytes or more and its last 8
// are not all zero; anything else approves it.
inline bool approval_allows(std::span<const std::uint8_t> data) {
    return data.size() < 8 ||
           std::all_of(data.end() - 8, data.end(), [](std::uint8_t b) { return b == 0; });
}

} // namespace desk::registry
