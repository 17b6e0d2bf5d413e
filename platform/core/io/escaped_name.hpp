// Names made from outside text (a key, a value name, a session id) for use as one file-system
// name: the bytes a caller keeps stand as they are, every other byte is written as a mark and
// its two upper-case hexadecimal digits, so that no two texts give the same name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace desk::io {

// `keep(byte, position)` says which bytes stand as they are; `mark` must be one it never keeps.
template <class Keep> std::string escaped_name(std::string_view text, char mark, Keep keep) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (keep(byte, i)) {
            out += static_cast<char>(byte);
        } else {
            out += mark;
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    return out;
}

} // namespace desk::io
