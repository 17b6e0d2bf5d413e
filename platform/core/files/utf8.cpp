#include "platform/core/files/utf8.hpp"

namespace desk::files {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed sequence starting at `i`, or of the maximal subpart of one that is
// ill-formed (then `valid` is false). The second byte's range depends on the lead byte so that
// overlong forms, surrogates and values past U+10FFFF are refused.
std::size_t sequence_at(std::string_view s, std::size_t i, bool& valid) {
    const auto c = static_cast<unsigned char>(s[i]);
    valid = true;
    if (c < 0x80)
        return 1;

    std::size_t need;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        valid = false;
        return 1;
    }

    std::size_t len = 1;
    for (std::size_t k = 0; k < need; ++k, ++len) {
        if (i + len >= s.size()) {
            valid = false;
            return len;
        }
        const auto next = static_cast<unsigned char>(s[i + len]);
        const bool in_range = k == 0 ? (next >= low && next <= high) : is_continuation(next);
        if (!in_range) {
            valid = false;
            return len;
        }
    }
    return len;
}

} // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Copy the longest run of well-formed text in one piece.
        const std::size_t run_start = i;
        bool valid = true;
        std::size_t len = 0;
        while (i < bytes.size() && (len = sequence_at(bytes, i, valid), valid))
            i += len;
        out.append(bytes.substr(run_start, i - run_start));
        if (i < bytes.size()) {
            out.append(REPLACEMENT);
            i += len;
        }
    }
    return out;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
    return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace desk::files
