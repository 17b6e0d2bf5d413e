// The content type the file service sends with a file.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace desk::files {

// The type recognised from the data's signature (PNG, JPEG, GIF, WebP, WOFF, WOFF2, HTML
// documents), or empty when the data is not recognised.
std::string_view sniff_content_type(std::span<const std::uint8_t> data) noexcept;

// The type for the text after the last "." of `path` (all of it when there is none), from a
// fixed table of web extensions; "text/html" for anything the table does not list.
std::string_view content_type_for_extension(std::string_view path) noexcept;

// The type to send: the signature first, unless the requested path ends in ".svg" (an SVG
// document's markup would otherwise pass for something else), then the extension.
std::string_view content_type(std::span<const std::uint8_t> data,
                              std::string_view requested_path) noexcept;

} // namespace desk::files
