// Z85: binary data as printable text, four bytes to five characters, ZeroMQ RFC 32.
// Chosen for the call key because its alphabet needs no escaping inside a script's
// string literal or a JSON text.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace desk {

enum class Z85Error {
    length_not_multiple, // encode: bytes not a multiple of 4; decode: text not a multiple of 5
    bad_character,       // a character outside the alphabet
    overflow,            // a group of five characters worth more than 32 bits
};

std::expected<std::string, Z85Error> z85_encode(std::span<const std::uint8_t> bytes);
std::expected<std::vector<std::uint8_t>, Z85Error> z85_decode(std::string_view text);

} // namespace desk
