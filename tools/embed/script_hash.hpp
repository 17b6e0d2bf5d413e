// Content-security-policy hash sources of scripts.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace desk::embed {

// "'sha256-" + base64 of the SHA-256 digest of `script` + "'": 53 characters.
std::expected<std::string, std::string> csp_hash_source(std::span<const std::uint8_t> script);

} // namespace desk::embed
