// A semantic version as Semantic Versioning 2.0.0 defines it, with its reader.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace desk {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release; // dot-separated identifiers, empty when none
    std::string build;       // dot-separated identifiers, empty when none

    std::string to_string() const;

    // Precedence: build metadata is ignored, a pre-release sorts before its release.
    std::strong_ordering operator<=>(const SemVer& other) const;
    bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

struct SemVerError {
    std::string_view what; // a fixed description of the first rule broken
    std::size_t position;  // byte offset in the text where it was noticed
};

std::string to_string(const SemVerError& error);

std::expected<SemVer, SemVerError> parse_semver(std::string_view text);

} // namespace desk
