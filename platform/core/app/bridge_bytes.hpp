// Blocks of bytes in the form in which a page's call brings them through the web view's channel
// beside its JSON: base64 text (RFC 4648, with padding), one text a block.
#pragma once

#include "platform/core/app/command.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace desk {

// The bytes of a base64 text, or nothing when it is not one.
std::expected<ByteBlock, std::string> bytes_from_base64(std::string_view text);

} // namespace desk
