/*
 * Classifies UTF-8 by hand. sequence_at decides, at each position, how long the sequence there is
 * and whether it is well formed. first_invalid uses it to find the first bad byte, and
 * decode_utf8_lossy copies the good prefix and rebuilds the rest in the caller's scratch string.
 * Trimming instead relies on valid input and decodes only the characters at the two ends.
 */
#include "platform/core/process/text.hpp"

#include <cstddef>
#include <cstdint>

namespace desk {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `i`, or of the maximal ill-formed subpart
// there (the bytes that are a prefix of some well-formed sequence, at least one), and whether
// it is well-formed.
struct Sequence {
    std::size_t length;
    bool valid;
};

Sequence sequence_at(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80)
        return {1, true};

    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF; // range of the second byte
    // Leads 0x80 to 0xC1 and above 0xF4 start no well-formed sequence and fall to the last branch
    // as one bad byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong forms
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong forms
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return {1, false};
    }

    // Stopping at the first byte out of range gives the maximal ill-formed subpart. A three-byte
    // lead with one right continuation before the end gives {2, false}, one U+FFFD. Lead 0xE0
    // followed by 0x80 gives {1, false}; the 0x80 then fails on its own, so there are two
    // replacements.
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= s.size())
            return {k, false};
        const std::uint8_t b = byte(i + k);
        const bool fits = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!fits)
            return {k, false};
    }
    return {length, true};
}

std::size_t first_invalid(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // ASCII bytes skip the full check.
        if (static_cast<std::uint8_t>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const Sequence seq = sequence_at(s, i);
        if (!seq.valid)
            return i;
        i += seq.length;
    }
    return s.size();
}

// The White_Space code points; all of them encode in at most three bytes.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

char32_t decode_at(std::string_view s, std::size_t i, std::size_t length) {
    const auto byte = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<std::uint8_t>(s[k]));
    };
    switch (length) {
    case 1:
        return byte(i);
    case 2:
        return ((byte(i) & 0x1F) << 6) | (byte(i + 1) & 0x3F);
    case 3:
        return ((byte(i) & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
    default:
        return ((byte(i) & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) |
               ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
    }
}

std::size_t sequence_length(std::uint8_t lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

} // namespace

std::string_view decode_utf8_lossy(std::string_view bytes, std::string& scratch) {
    std::size_t i = first_invalid(bytes);
    if (i == bytes.size())
        return bytes;

    // The prefix before the first bad byte is known to be valid and is copied in one piece.
    scratch.assign(bytes.substr(0, i));
    while (i < bytes.size()) {
        const Sequence seq = sequence_at(bytes, i);
        if (seq.valid)
            scratch.append(bytes.substr(i, seq.length));
        else
            scratch.append(replacement);
        i += seq.length;
    }
    return scratch;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        // The length comes from the lead alone, which holds only for valid input.
        const std::size_t length = sequence_length(static_cast<std::uint8_t>(text[begin]));
        if (!is_white_space(decode_at(text, begin, length)))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        // Steps back over continuation bytes to the lead of the last character, but never past
        // begin. Both scans therefore meet, and an all-white text yields an empty view.
        while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        if (!is_white_space(decode_at(text, start, end - start)))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace desk
