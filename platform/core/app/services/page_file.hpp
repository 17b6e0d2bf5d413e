// Files a page names (an icon's path, an image's): read whole, within a bound, and only when
// they are regular files (see platform/core/io/regular_file.hpp), with the page's error texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace desk {

// The file's bytes, or an error naming the path: it cannot be opened, is not a regular file, or
// holds more than `limit` bytes.
std::expected<std::vector<std::uint8_t>, std::string> read_page_file(const std::string& path,
                                                                     std::size_t limit);

} // namespace desk
