// Reading bytes as UTF-8 text without failing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace desk::files {

// The bytes as UTF-8, with every ill-formed sequence (each maximal subpart of one) replaced by
// U+FFFD. Well-formed input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

} // namespace desk::files
