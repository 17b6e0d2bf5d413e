#include "platform/core/permissions/z85.hpp"

#include <array>

namespace desk {

namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(alphabet.size() == 85);

constexpr std::array<std::int8_t, 256> make_values() {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}
constexpr std::array<std::int8_t, 256> values = make_values();

} // namespace

std::expected<std::string, Z85Error> z85_encode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0)
        return std::unexpected(Z85Error::length_not_multiple);
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        // Big-endian group, written most significant digit first.
        std::uint32_t group = (std::uint32_t{bytes[at]} << 24) |
                              (std::uint32_t{bytes[at + 1]} << 16) |
                              (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
        std::array<char, 5> digits{};
        for (int i = 4; i >= 0; --i) {
            digits[static_cast<std::size_t>(i)] = alphabet[group % 85];
            group /= 85;
        }
        text.append(digits.data(), digits.size());
    }
    return text;
}

std::expected<std::vector<std::uint8_t>, Z85Error> z85_decode(std::string_view text) {
    if (text.size() % 5 != 0)
        return std::unexpected(Z85Error::length_not_multiple);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 5 * 4);
    for (std::size_t at = 0; at < text.size(); at += 5) {
        std::uint64_t group = 0;
        for (std::size_t i = 0; i < 5; ++i) {
            const std::int8_t digit = values[static_cast<unsigned char>(text[at + i])];
            if (digit < 0)
                return std::unexpected(Z85Error::bad_character);
            group = group * 85 + static_cast<std::uint64_t>(digit);
        }
        // "#####" is worth 85^5 - 1, more than 32 bits hold.
        if (group > 0xFFFFFFFFu)
            return std::unexpected(Z85Error::overflow);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(group >> shift));
    }
    return bytes;
}

} // namespace desk
