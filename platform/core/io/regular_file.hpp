// Reading a file that someone else named: only a regular file, and never more than a bound.
// A FIFO, a device or a socket at the path could keep the reader waiting for ever, and an
// unbounded read could take any amount of memory, so both are refused before anything is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

namespace desk::io {

struct ReadFailure {
    enum class Kind {
        System,     // opening or reading failed: `error_number` says why
        NotRegular, // a directory, a device, a FIFO or a socket
        TooLarge,   // more than the limit, or grown past it while being read
    };
    Kind kind;
    int error_number = 0;
};

// The bytes of the regular file at `path`, at most `limit` of them. The file is opened without
// blocking and judged by what was opened, not by a look at the path beforehand.
std::expected<std::vector<std::uint8_t>, ReadFailure>
read_regular_file(const std::filesystem::path& path, std::size_t limit);

} // namespace desk::io
