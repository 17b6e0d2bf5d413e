/*
 * Computes 128-bit SipHash over a byte string with the round counts as template parameters: State
 * holds the four lanes and the round, load_le64 reads message words little-endian on any host, and
 * siphash_128 compresses the input, pads the tail and finalises twice for the two output halves.
 */
#include "platform/core/files/siphash.hpp"

#include <bit>
#include <cstring>

namespace desk::files {
namespace {

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round() noexcept {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    template <int Rounds> void rounds() noexcept {
        for (int i = 0; i < Rounds; ++i)
            round();
    }

    std::uint64_t folded() const noexcept { return v0 ^ v1 ^ v2 ^ v3; }
};

std::uint64_t load_le64(const char* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = std::byteswap(word);
    return word;
}

template <int C, int D>
Hash128 siphash_128(std::uint64_t k0, std::uint64_t k1, std::string_view data) noexcept {
    State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
    s.v1 ^= 0xee; // the 128-bit mode's initialisation tweak

    const char* p = data.data();
    // Bytes in complete 8-byte words: 19 bytes give 16 here and a 3-byte tail.
    const std::size_t whole = data.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        const std::uint64_t m = load_le64(p + i);
        s.v3 ^= m;
        s.rounds<C>();
        s.v0 ^= m;
    }

    // The last word: the remaining bytes, with the length modulo 256 in its top byte.
    std::uint64_t last = static_cast<std::uint64_t>(data.size() & 0xff) << 56;
    // With 19 bytes, bytes 16 to 18 fill the low three bytes and 19 the top; a length that is a
    // multiple of 8 still adds this word, holding only the length byte.
    for (std::size_t i = 0; i < data.size() - whole; ++i)
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[whole + i])) << (8 * i);
    s.v3 ^= last;
    s.rounds<C>();
    s.v0 ^= last;

    // The first finalisation flips v2 and runs D rounds to give h1; v1 is then flipped and D more
    // rounds give h2, so the second half continues from the first's state.
    s.v2 ^= 0xee;
    s.rounds<D>();
    const std::uint64_t h1 = s.folded();
    s.v1 ^= 0xdd;
    s.rounds<D>();
    return {h1, s.folded()};
}

} // namespace

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view data) noexcept {
    return siphash_128<1, 3>(k0, k1, data);
}

Hash128 siphash24_128(std::uint64_t k0, std::uint64_t k1, std::string_view data) noexcept {
    return siphash_128<2, 4>(k0, k1, data);
}

} // namespace desk::files
