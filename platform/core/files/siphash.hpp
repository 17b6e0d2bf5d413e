// SipHash with 128-bit output: the keyed hash behind the embedded-file look-up.
#pragma once

#include <cstdint>
#include <string_view>

namespace desk::files {

// The two 64-bit halves of a 128-bit SipHash output, in output order: the byte form of the
// hash is h1 then h2, each little-endian.
struct Hash128 {
    std::uint64_t h1;
    std::uint64_t h2;
    friend bool operator==(const Hash128&, const Hash128&) = default;
};

// SipHash-1-3, 128-bit output mode. Fast enough for look-ups of short keys; not a MAC.
Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view data) noexcept;

// SipHash-2-4, 128-bit output mode: the parameter set of the published reference vectors,
// kept so the shared round and finalisation code can be checked against them.
Hash128 siphash24_128(std::uint64_t k0, std::uint64_t k1, std::string_view data) noexcept;

} // namespace desk::files
