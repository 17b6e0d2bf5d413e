// From the URL a web view requests to the relative path the file service looks up.
#pragma once

#include <string>
#include <string_view>

namespace desk::files {

// The URL's path (after the scheme and the host), without query or fragment; the whole text
// when it has no scheme. Not decoded.
std::string_view url_path(std::string_view url) noexcept;

// Each "%" followed by two hexadecimal digits becomes that byte; any other "%" stays.
std::string percent_decode(std::string_view text);

// The path the file service asks for: the URL's path with one trailing "/" removed,
// percent-decoded, read as UTF-8 (ill-formed sequences become U+FFFD), and without its leading
// "/"; "index.html" when nothing is left.
std::string request_path(std::string_view url);

} // namespace desk::files
