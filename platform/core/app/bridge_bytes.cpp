#include "platform/core/app/bridge_bytes.hpp"

#include <openssl/evp.h>

namespace desk {

std::expected<ByteBlock, std::string> bytes_from_base64(std::string_view text) {
    const auto invalid = [] { return std::unexpected(std::string("bytes that are not base64")); };
    // The codec takes whole quanta and lets blanks through: neither is base64 here.
    if (text.size() % 4 != 0 || text.find_first_of(" \t\r\n") != std::string_view::npos)
        return invalid();
    auto block = std::make_shared<std::vector<std::uint8_t>>(text.size() / 4 * 3);
    if (text.empty())
        return block;
    const int decoded =
        EVP_DecodeBlock(block->data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (decoded < 0)
        return invalid();
    // The codec counts the padding's zero bytes as bytes.
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    block->resize(static_cast<std::size_t>(decoded) - padding);
    return block;
}

} // namespace desk
