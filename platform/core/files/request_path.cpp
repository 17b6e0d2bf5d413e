/*
 * Turns a requested URL into the relative path to look up: url_path cuts query, fragment, scheme
 * and authority, percent_decode turns escapes into bytes, and request_path adds UTF-8 repair and
 * root handling.
 */
#include "platform/core/files/request_path.hpp"

#include "platform/core/files/utf8.hpp"

namespace desk::files {
namespace {

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Length of a leading "scheme:" (the colon included), or 0 when the text has none.
std::size_t scheme_length(std::string_view url) noexcept {
    if (url.empty() || !is_alpha(url[0]))
        return 0;
    for (std::size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':')
            return i + 1;
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

int hex_value(char c) noexcept {
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string_view url_path(std::string_view url) noexcept {
    url = url.substr(0, url.find_first_of("?#"));
    const std::size_t scheme = scheme_length(url);
    if (scheme == 0)
        return url;
    url.remove_prefix(scheme);
    if (url.starts_with("//")) {
        // The authority runs up to the path's first "/".
        const std::size_t path_start = url.find('/', 2);
        return path_start == std::string_view::npos ? std::string_view{} : url.substr(path_start);
    }
    return url;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%": "%2F" becomes "/" (2 * 16 + 15 = 47), while a
        // trailing "%4" stays as typed.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string request_path(std::string_view url) {
    std::string_view path = url_path(url);
    // The trailing "/" is cut before decoding, so "/docs/" looks up "docs" but a final "%2F"
    // survives.
    if (path.ends_with('/'))
        path.remove_suffix(1);
    std::string decoded = utf8_lossy(percent_decode(path));
    if (decoded.empty())
        return "index.html";
    // Only one leading "/" goes; "//a" keeps one, which FileKey::from_path drops as an empty
    // component.
    if (decoded.front() == '/')
        decoded.erase(0, 1);
    return decoded;
}

} // namespace desk::files
