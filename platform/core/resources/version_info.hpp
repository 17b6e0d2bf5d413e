// The version resource of an executable: the VS_VERSIONINFO block that Windows shows as the
// file's properties, written from its fields.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace desk::resources {

inline constexpr std::uint32_t VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr std::uint32_t VS_FFI_STRUCVERSION = 0x00010000; // structure version 1.0
inline constexpr std::uint32_t VS_FFI_FILEFLAGSMASK = 0x3F;
inline constexpr std::uint32_t VOS_NT_WINDOWS32 = 0x00040004;
inline constexpr std::uint32_t VFT_APP = 0x1;

// Four 16-bit parts, most significant first: 0.2.0.0.
using VersionQuad = std::array<std::uint16_t, 4>;

struct VersionInfo {
    VersionQuad file_version{};
    VersionQuad product_version{};
    std::uint32_t file_flags_mask = VS_FFI_FILEFLAGSMASK;
    std::uint32_t file_flags = 0;
    std::uint32_t file_os = VOS_NT_WINDOWS32;
    std::uint32_t file_type = VFT_APP;
    std::uint32_t file_subtype = 0;
    // The one string table and the one translation entry: its language and code page.
    std::uint16_t language = 0;
    std::uint16_t code_page = 1200;
    // The string table's (name, value) pairs, in order, as UTF-8.
    std::vector<std::pair<std::string, std::string>> strings;
};

// The VS_VERSIONINFO block: the fixed part (file date 0), a StringFileInfo with one
// StringTable named after the language and code page ("000004b0"), and a VarFileInfo whose
// Translation lists that one pair. Texts are UTF-16LE; every child starts on a 32-bit boundary.
// Fails when the texts are too long for a block's 16-bit length.
std::expected<std::vector<std::uint8_t>, std::string> encode_version_info(const VersionInfo& info);

// "a.b.c.d", each part a decimal number below 65536.
std::expected<VersionQuad, std::string> parse_version_quad(std::string_view text);

} // namespace desk::resources
