/*
 * Reads a page-named file through the bounded regular-file reader and turns each failure kind into
 * a message naming the path.
 */
#include "platform/core/app/services/page_file.hpp"

#include "platform/core/io/regular_file.hpp"

#include <system_error>

namespace desk {

std::expected<std::vector<std::uint8_t>, std::string> read_page_file(const std::string& path,
                                                                     std::size_t limit) {
    auto bytes = io::read_regular_file(path, limit);
    if (bytes)
        return std::move(*bytes);
    std::string why;
    switch (bytes.error().kind) {
    case io::ReadFailure::Kind::System: {
        const int code = bytes.error().error_number;
        // The system's text for the code, then the code itself in parentheses.
        why = std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
        break;
    }
    case io::ReadFailure::Kind::NotRegular:
        why = "not a regular file";
        break;
    case io::ReadFailure::Kind::TooLarge:
        // The message states the limit in bytes.
        why = "the file is larger than " + std::to_string(limit) + " bytes";
        break;
    }
    return std::unexpected("cannot read " + path + ": " + why);
}

} // namespace desk
