// A name nobody guesses, for what the host and the bridge's channel hand each other by address
// (the bytes a call carries, the bytes an answer offers): 128 random bits as 32 lowercase
// hexadecimal digits. The channel draws its own names the same way, in the page's web view.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace desk {

inline constexpr std::size_t SECRET_NAME_LENGTH = 32;

// A new name from the system's random source, or the source's fault as text.
std::expected<std::string, std::string> draw_secret_name();
// Whether `name` is one drawn so: exactly its length, of digits and lowercase a to f only.
bool is_secret_name(std::string_view name);

} // namespace desk
