/*
 * Builds a content-security-policy hash source: the SHA-256 of the script bytes from EVP_Digest,
 * base64-encoded by EVP_EncodeBlock, prefixed with sha256- and wrapped in single quotes.
 */
#include "tools/embed/script_hash.hpp"

#include <openssl/evp.h>

#include <array>

namespace desk::embed {

std::expected<std::string, std::string> csp_hash_source(std::span<const std::uint8_t> script) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_size = 0;
    if (!EVP_Digest(script.data(), script.size(), digest.data(), &digest_size, EVP_sha256(),
                    nullptr))
        return std::unexpected("SHA-256 failed");

    // Base64 of 32 bytes is 44 characters; EVP_EncodeBlock adds a terminator.
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> base64{};
    // The returned length leaves out the terminator, so the string stops before it.
    const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest_size));
    return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), length) + "'";
}

} // namespace desk::embed
