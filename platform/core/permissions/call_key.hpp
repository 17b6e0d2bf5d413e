// The call key: a secret made once per process and written into the bridge script that the
// web view gives every page. A call that does not carry it did not come through that bridge
// (another frame, an injected script that guessed the protocol) and is dropped unanswered.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace desk {

// Sixteen bytes from the system's random source, four words drawn once each: a secret nobody
// guesses (the call key, the names of what the host offers a page). Throws std::exception when
// the source fails, rather than asking it again.
std::array<std::uint8_t, 16> random_secret();

// Whether a received secret is the one expected, byte for byte. Every byte is compared whatever
// the earlier ones were, so the time taken does not tell a script how much of a guess was right.
bool same_secret(std::string_view expected, std::string_view received);

class CallKey {
  public:
    static constexpr std::size_t byte_count = 16;
    static constexpr std::size_t text_length = 20; // Z85 of 16 bytes

    // Sixteen bytes from the system's random source.
    static CallKey generate();
    // A fixed key, for tests and for a host that must reproduce one.
    static CallKey from_bytes(const std::array<std::uint8_t, byte_count>& bytes);

    // The Z85 text that the page sends back with each call.
    const std::string& text() const { return text_; }

    // Byte-for-byte comparison of a received key with this one.
    bool matches(std::string_view received) const;

  private:
    explicit CallKey(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

} // namespace desk
