/*
 * Turns registry errors into text and converts between UTF-8 and the registry's UTF-16LE text.
 * error_text looks the code up in a small message table and appends the code read as a signed
 * 32-bit number. to_registry_text and read_registry_text encode and decode code points by hand,
 * pairing surrogates for characters above U+FFFF.
 */
#include "platform/core/registry/registry.hpp"

#include <fmt/format.h>

namespace desk::registry {
namespace {

// The messages of the codes this layer produces, as the system words them.
std::string_view system_message(std::uint32_t code) {
    // Only these codes have messages. Any other gives an empty view, which error_text takes as
    // unknown.
    switch (code) {
    case win32_error(2): return "The system cannot find the file specified.";
    case win32_error(3): return "The system cannot find the path specified.";
    case win32_error(5): return "Access is denied.";
    case win32_error(13): return "The data is invalid.";
    case win32_error(31): return "A device attached to the system is not functioning.";
    case win32_error(112): return "There is not enough space on the disk.";
    case win32_error(1009):
        return "The configuration registry database is corrupt.";
    case win32_error(1113):
        return "No mapping for the Unicode character exists in the target multi-byte code page.";
    case win32_error(1117):
        return "The request could not be performed because of an I/O device error.";
    default: return {};
    }
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string error_text(Error error) {
    const std::string_view message = system_message(error.code);
    // HRESULTs have the top bit set, so the signed form is negative: ACCESS_DENIED, 0x80070005,
    // prints as -2147024891.
    const auto signed_code = static_cast<std::int32_t>(error.code);
    if (message.empty())
        return fmt::format("OS Error {} (FormatMessageW() returned error 317)", signed_code);
    return fmt::format("{} (os error {})", message, signed_code);
}

std::vector<std::uint8_t> to_registry_text(std::string_view utf8) {
    std::vector<std::uint8_t> out;
    auto put = [&](char16_t unit) {
        // Each unit goes out low byte first: U+00E9 becomes E9 00.
        out.push_back(std::uint8_t(unit & 0xFF));
        out.push_back(std::uint8_t(unit >> 8));
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The length comes from the lead's top bits. A continuation byte or a lead above 0xF7
        // gives 0, which counts as ill-formed.
        const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3
                              : (b >> 3) == 0x1E ? 4 : 0;
        char32_t cp = 0xFFFD;
        bool whole = len != 0 && i + len <= utf8.size();
        for (std::size_t k = 1; whole && k < len; ++k)
            whole = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        if (whole) {
            cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
            for (std::size_t k = 1; k < len; ++k)
                cp = (cp << 6) | (utf8[i + k] & 0x3F);
        }
        i += whole ? len : 1; // an ill-formed byte becomes one U+FFFD
        // Above U+FFFF a code point becomes a surrogate pair. U+1F600 leaves 0xF600; its top ten
        // bits give 0xD83D and its low ten bits give 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(char16_t(0xD800 + (cp >> 10)));
            put(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            put(char16_t(cp));
        }
    }
    put(0);
    return out;
}

Result<std::string> read_registry_text(const Value& value) {
    // The type is checked before the data, so a REG_BINARY value holding text still gives
    // INVALID_DATA.
    if (value.type != ValueType::Sz && value.type != ValueType::ExpandSz)
        return std::unexpected(INVALID_DATA);
    std::vector<char16_t> units;
    // Bytes pair up little-endian, and an odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2)
        units.push_back(char16_t(value.data[i] | (value.data[i + 1] << 8)));
    // All trailing NULs are removed, so a value stored with extra terminators reads the same; NULs
    // inside the text stay.
    while (!units.empty() && units.back() == 0)
        units.pop_back();
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // A high surrogate must be followed by a low one. Either half alone fails the whole read
        // instead of being replaced.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return std::unexpected(NO_UNICODE_TRANSLATION);
            append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[++i] - 0xDC00));
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::unexpected(NO_UNICODE_TRANSLATION);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

} // namespace desk::registry
