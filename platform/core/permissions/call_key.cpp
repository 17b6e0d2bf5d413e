#include "platform/core/permissions/call_key.hpp"

#include "platform/core/permissions/z85.hpp"

#include <random>

namespace desk {

std::array<std::uint8_t, 16> random_secret() {
    // The operating system's generator, named so that no CPU instruction stands in for it
    // (the library's default may pick one); elsewhere the default is the system's.
#if defined(__linux__)
    std::random_device source("getentropy");
#else
    std::random_device source;
#endif
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        const auto word = static_cast<std::uint32_t>(source());
        for (std::size_t i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
    return bytes;
}

CallKey CallKey::generate() {
    return from_bytes(random_secret());
}

CallKey CallKey::from_bytes(const std::array<std::uint8_t, byte_count>& bytes) {
    // Sixteen bytes are a whole number of Z85 groups, so encoding cannot fail.
    return CallKey(*z85_encode(bytes));
}

bool same_secret(std::string_view expected, std::string_view received) {
    if (received.size() != expected.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ received[i]);
    return difference == 0;
}

bool CallKey::matches(std::string_view received) const {
    return same_secret(text_, received);
}

} // namespace desk
