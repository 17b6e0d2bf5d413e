// One second-launch message as it travels between two processes: a frame {tag, size, payload}
// answered by one result word. The tag and the answers are the ones a window message would
// carry; the receiving side decides with FrameReader, which takes the bytes as they come.
#pragma once

#include "platform/core/single_instance/launch_payload.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace desk::single_instance {

// The tag that marks a frame as a second launch.
inline constexpr std::uint64_t SECOND_LAUNCH_TAG = 0x606;

// The frame's header: the tag as 8 bytes, then the payload's size as 4 bytes, little-endian.
inline constexpr std::size_t FRAME_HEADER_SIZE = 12;

// The largest payload a receiver reads. A command line rarely reaches a few kilobytes; the bound
// keeps a peer from making the receiver hold whatever size it announces.
inline constexpr std::uint32_t MAX_PAYLOAD_SIZE = 1u << 20;

// The receiver's answer, sent back as 8 bytes, little-endian.
using ResultWord = std::int64_t;
inline constexpr std::size_t RESULT_WORD_SIZE = 8;
// The frame was taken: a second launch was delivered, or the tag was not ours and it was
// dropped (the answer a window gives a message it does not know).
inline constexpr ResultWord ANSWER_TAKEN = 1;
// The frame was refused unread: its announced payload is larger than MAX_PAYLOAD_SIZE.
inline constexpr ResultWord ANSWER_REFUSED = 0;

// The whole frame for a payload (which should end with its NUL).
std::string encode_frame(std::uint64_t tag, std::string_view payload);

std::array<char, RESULT_WORD_SIZE> encode_result(ResultWord word);
ResultWord decode_result(const std::array<char, RESULT_WORD_SIZE>& bytes);

// What a received frame comes to.
struct FrameOutcome {
    ResultWord answer = ANSWER_TAKEN;
    // Set only for a second launch, which the receiver then hands on before answering.
    std::optional<SecondLaunch> launch;
};

// Reads one frame from a stream of bytes, deciding as early as it can: a foreign tag or an
// oversized payload is settled by the header alone, before any payload is read.
class FrameReader {
  public:
    // How many more bytes the reader needs; 0 once the outcome is known.
    std::size_t wanted() const;
    // Takes from the front of `bytes` what the frame still needs, and no more; returns how
    // many bytes it took.
    std::size_t feed(std::string_view bytes);
    // Known once wanted() is 0.
    const std::optional<FrameOutcome>& outcome() const { return outcome_; }

  private:
    void header_complete();

    std::array<char, FRAME_HEADER_SIZE> header_{};
    std::size_t header_read_ = 0;
    std::string payload_;
    std::size_t payload_size_ = 0;
    bool reading_payload_ = false;
    std::optional<FrameOutcome> outcome_;
};

} // namespace desk::single_instance
