// Files a page names (an icon's path, an image's): read whole, within a bound, and only when
// they are regular files. A FIFO, a device or a socket could keep the reader waiting for ever,
// and an unbounded read could take any amount of memory, so both are refused before reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace desk {

// The file's bytes, or an error naming the path: it cannot be opened, is not a regular file, or
// holds more than `limit` bytes. Never waits on a writer: the file is opened without blocking and
// judged by what was opened, not by a look at the path beforehand.
std::expected<std::vector<std::uint8_t>, std::string> read_page_file(const std::string& path,
                                                                     std::size_t limit);

} // namespace desk
