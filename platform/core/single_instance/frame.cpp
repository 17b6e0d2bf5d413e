/*
 * Encodes and decodes the second-launch wire format: a 12-byte little-endian header holding a
 * 64-bit tag and a 32-bit payload size, then the payload, answered by an 8-byte little-endian
 * result word. FrameReader is fed chunks of any size. It fills the header first, settles a foreign
 * tag or an oversized size from the header alone, then collects exactly the announced payload and
 * parses it.
 */
#include "platform/core/single_instance/frame.hpp"

#include <algorithm>

namespace desk::single_instance {

namespace {

constexpr std::size_t PAYLOAD_RESERVE = 4 * 1024;

// Appends the value least significant byte first, so a uint32_t of 5 becomes the bytes 05 00 00
// 00.
template <class Unsigned> void put_le(std::string& out, Unsigned value) {
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reverses put_le over exactly sizeof(Unsigned) bytes, which the caller must supply. The unsigned
// char cast keeps a negative char from spreading its sign into the higher bytes.
template <class Unsigned> Unsigned get_le(const char* bytes) {
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i)
        value |= static_cast<Unsigned>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

} // namespace

std::string encode_frame(std::uint64_t tag, std::string_view payload) {
    std::string frame;
    frame.reserve(FRAME_HEADER_SIZE + payload.size());
    put_le(frame, tag);
    put_le(frame, static_cast<std::uint32_t>(payload.size()));
    frame += payload;
    return frame;
}

std::array<char, RESULT_WORD_SIZE> encode_result(ResultWord word) {
    std::string bytes;
    put_le(bytes, static_cast<std::uint64_t>(word));
    std::array<char, RESULT_WORD_SIZE> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

ResultWord decode_result(const std::array<char, RESULT_WORD_SIZE>& bytes) {
    // Because the uint64_t is converted back to a signed value, a negative word survives
    // encode_result.
    return static_cast<ResultWord>(get_le<std::uint64_t>(bytes.data()));
}

// The count never reaches past the part being filled, so feed cannot take bytes that belong after
// this frame.
std::size_t FrameReader::wanted() const {
    if (outcome_)
        return 0;
    if (!reading_payload_)
        return FRAME_HEADER_SIZE - header_read_;
    return payload_size_ - payload_.size();
}

std::size_t FrameReader::feed(std::string_view bytes) {
    std::size_t taken = 0;
    while (!outcome_ && taken < bytes.size()) {
        const auto piece = bytes.substr(taken, wanted());
        if (!reading_payload_) {
            std::copy(piece.begin(), piece.end(), header_.begin() + header_read_);
            header_read_ += piece.size();
            if (header_read_ == FRAME_HEADER_SIZE)
                header_complete();
        } else {
            payload_.append(piece);
        }
        taken += piece.size();
        // This check runs after every piece, so a zero-size payload finishes in the same step that
        // completes the header.
        if (reading_payload_ && !outcome_ && payload_.size() == payload_size_)
            outcome_ = FrameOutcome{ANSWER_TAKEN, parse_payload(payload_)};
    }
    return taken;
}

void FrameReader::header_complete() {
    const auto tag = get_le<std::uint64_t>(header_.data());
    // The size follows directly after the 8-byte tag.
    const auto size = get_le<std::uint32_t>(header_.data() + 8);
    // A foreign tag is answered without reading its payload, and wanted() drops to 0.
    if (tag != SECOND_LAUNCH_TAG) {
        outcome_ = FrameOutcome{ANSWER_TAKEN, std::nullopt};
        return;
    }
    if (size > MAX_PAYLOAD_SIZE) {
        outcome_ = FrameOutcome{ANSWER_REFUSED, std::nullopt};
        return;
    }
    payload_size_ = size;
    // Room grows with what actually arrives: a header alone holds no more than this.
    payload_.reserve(std::min<std::size_t>(size, PAYLOAD_RESERVE));
    reading_payload_ = true;
}

} // namespace desk::single_instance
