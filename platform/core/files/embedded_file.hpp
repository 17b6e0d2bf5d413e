// The stored form of the embedded files and of their script-hash records, as the table
// generator writes them into an executable's constant data.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace desk {

// One embedded file: four 64-bit words, key address and length, body address and length.
// Neither key nor body carries a terminator.
struct EmbeddedFile {
    const char* key_data;
    std::uint64_t key_size;
    const std::uint8_t* body_data;
    std::uint64_t body_size;

    // The absolute URL path the file is stored under: "/index.html", "/assets/...".
    constexpr std::string_view key() const noexcept { return {key_data, key_size}; }
    // One complete brotli stream whose decoded content is the file.
    constexpr std::span<const std::uint8_t> body() const noexcept { return {body_data, body_size}; }
};
static_assert(sizeof(EmbeddedFile) == 32, "the stored form is four 64-bit words");

// What a script-hash record allows under a content security policy.
enum class ScriptHashKind : std::uint32_t { Script = 0, Style = 1 };

// A content-security-policy hash source, such as 'sha256-<base64 digest>'.
struct ScriptHash {
    ScriptHashKind kind;
    const char* text_data;
    std::uint64_t text_size;

    constexpr std::string_view text() const noexcept { return {text_data, text_size}; }
};

// The script-hash records of one page, keyed by the page's file key.
struct PageScriptHashes {
    const char* key_data;
    std::uint64_t key_size;
    const ScriptHash* hashes_data;
    std::uint64_t hashes_size;

    constexpr std::string_view key() const noexcept { return {key_data, key_size}; }
    constexpr std::span<const ScriptHash> hashes() const noexcept {
        return {hashes_data, hashes_size};
    }
};

} // namespace desk
