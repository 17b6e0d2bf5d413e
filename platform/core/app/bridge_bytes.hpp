// Blocks of bytes in the form in which they cross the web view's channel beside a call's JSON:
// base64 text (RFC 4648, with padding), one text a block.
#pragma once

#include "platform/core/app/command.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace desk {

std::string bytes_to_base64(const std::vector<std::uint8_t>& bytes);
// The bytes of a base64 text, or nothing when it is not one.
std::expected<ByteBlock, std::string> bytes_from_base64(std::string_view text);

} // namespace desk
