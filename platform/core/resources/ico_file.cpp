/*
 * Parses an ICO file held in memory into its directory entries, each pointing at a PNG image
 * inside that file. read_ico checks the size bound, the six-byte header, and that the whole
 * directory fits. It then walks the sixteen-byte entries in order, checking that each image's byte
 * range lies after the directory and inside the file before check_png reads the image's signature
 * and IHDR size. The entries' spans point into the caller's buffer, so that buffer must outlive
 * them.
 */
#include "platform/core/resources/ico_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace desk::resources {
namespace {

constexpr std::size_t HEADER_BYTES = 6;
constexpr std::size_t ENTRY_BYTES = 16;
constexpr std::uint16_t TYPE_ICON = 1;

constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, IHDR length and type, then the width and height as big-endian words.
constexpr std::size_t PNG_SIZE_END = 24;

// Little-endian reads with no bounds check of their own: callers make sure that at through at+3
// lie inside b.
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(le16(b, at)) | std::uint32_t(le16(b, at + 2)) << 16;
}
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Bytes 12 to 15 must be the first chunk's type, IHDR, with its width and height big-endian at 16
// and 20, so 24 bytes are enough to check. An entry whose directory byte was 0 must match a PNG
// that is 256 pixels wide.
std::expected<void, std::string> check_png(std::span<const std::uint8_t> png, const IcoEntry& e) {
    if (png.size() < PNG_SIZE_END ||
        !std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), png.begin()) ||
        !std::equal(png.begin() + 12, png.begin() + 16, "IHDR"))
        return std::unexpected("is not a PNG file (only PNG-compressed icon images are supported)");
    const std::uint32_t width = be32(png, 16), height = be32(png, 20);
    if (width != e.width || height != e.height)
        return std::unexpected(fmt::format("is {} x {} pixels, its directory entry says {} x {}",
                                           width, height, e.width, e.height));
    return {};
}

} // namespace

std::expected<std::vector<IcoEntry>, std::string> read_ico(std::span<const std::uint8_t> file) {
    if (file.size() > MAX_ICO_BYTES)
        return std::unexpected(fmt::format("{} bytes, more than the {} an icon file may have",
                                           file.size(), MAX_ICO_BYTES));
    if (file.size() < HEADER_BYTES)
        return std::unexpected(
            fmt::format("{} bytes, too short for an icon file's header", file.size()));
    if (const auto reserved = le16(file, 0); reserved != 0)
        return std::unexpected(fmt::format("reserved header word is {}, not 0", reserved));
    if (const auto type = le16(file, 2); type != TYPE_ICON)
        return std::unexpected(fmt::format("type is {}, not 1 (icon)", type));
    const std::size_t count = le16(file, 4);
    if (count == 0)
        return std::unexpected("the directory lists no image");
    // count is at most 65535, so this is at most 6 + 65535 * 16 = 1048566 and cannot overflow;
    // three images need 6 + 48 = 54 bytes.
    const std::size_t directory_end = HEADER_BYTES + count * ENTRY_BYTES;
    if (directory_end > file.size())
        return std::unexpected(
            fmt::format("the directory of {} images needs {} bytes, the file has {}", count,
                        directory_end, file.size()));

    std::vector<IcoEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = HEADER_BYTES + i * ENTRY_BYTES;
        IcoEntry entry{};
        // A stored 0 means 256, the one size too large for a byte.
        entry.width = file[at] == 0 ? 256 : file[at];
        entry.height = file[at + 1] == 0 ? 256 : file[at + 1];
        entry.colour_count = file[at + 2];
        entry.planes = le16(file, at + 4);
        entry.bit_count = le16(file, at + 6);
        const std::size_t size = le32(file, at + 8);
        const std::size_t offset = le32(file, at + 12);
        // offset is checked against the file's size first, so the subtraction cannot wrap. A
        // 1000-byte file with offset 900 and size 200 is refused because 200 > 100. An image that
        // starts inside the directory is refused as well.
        if (size == 0 || offset < directory_end || offset > file.size() ||
            size > file.size() - offset)
            return std::unexpected(fmt::format(
                "image {}: {} bytes at offset {} do not lie between the directory's end ({}) and "
                "the file's end ({})",
                i + 1, size, offset, directory_end, file.size()));
        // The span refers into file; no bytes are copied.
        entry.png = file.subspan(offset, size);
        if (auto png = check_png(entry.png, entry); !png)
            return std::unexpected(fmt::format("image {} {}", i + 1, png.error()));
        entries.push_back(entry);
    }
    return entries;
}

} // namespace desk::resources
