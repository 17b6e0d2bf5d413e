// Feeds arbitrary bytes to the receiver's frame reader and holds it to its promises: the
// decision is the same however the bytes are cut into reads, a launch is only ever read from a
// frame with the second-launch tag and an admissible size, what it carries is valid UTF-8
// split exactly at the separators, and a well-formed launch survives the round trip through
// the sender's payload.
//
// Input: one byte that sets how the stream is cut into reads, then the stream itself.
#include "platform/core/files/utf8.hpp"
#include "platform/core/single_instance/frame.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace desk::single_instance;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

bool is_valid_utf8(const std::string& text) {
    return desk::files::utf8_lossy(text) == text;
}

struct Read {
    std::size_t consumed = 0;
    std::optional<FrameOutcome> outcome;
};

// Feeds `stream` in pieces whose sizes cycle through 1 .. `step`.
Read read_in_pieces(std::string_view stream, unsigned step) {
    FrameReader reader;
    Read read;
    unsigned size = 1;
    while (reader.wanted() > 0 && read.consumed < stream.size()) {
        read.consumed += reader.feed(stream.substr(read.consumed, size));
        size = size % step + 1;
    }
    read.outcome = reader.outcome();
    return read;
}

std::uint64_t tag_of(std::string_view stream) {
    std::uint64_t tag = 0;
    for (std::size_t i = 0; i < 8; ++i)
        tag |= std::uint64_t(static_cast<unsigned char>(stream[i])) << (8 * i);
    return tag;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const unsigned step = data[0] % 64 + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    FrameReader whole;
    const std::size_t consumed = whole.feed(stream);
    const auto pieces = read_in_pieces(stream, step);
    require(consumed == pieces.consumed, "the bytes taken depend on how they were cut");
    require(whole.outcome().has_value() == pieces.outcome.has_value(),
            "the decision depends on how the bytes were cut");
    require(whole.outcome().has_value() == (whole.wanted() == 0),
            "wanted() and outcome() disagree");
    if (!whole.outcome()) {
        require(consumed == stream.size(), "bytes left over before the frame was decided");
        return 0;
    }
    const auto& outcome = *whole.outcome();
    require(outcome.answer == pieces.outcome->answer, "answer depends on the cut");
    require(outcome.launch == pieces.outcome->launch, "launch depends on the cut");
    require(consumed >= FRAME_HEADER_SIZE && consumed <= FRAME_HEADER_SIZE + MAX_PAYLOAD_SIZE,
            "a frame outside its bounds");
    if (tag_of(stream) != SECOND_LAUNCH_TAG) {
        require(outcome.answer == ANSWER_TAKEN && !outcome.launch && consumed == FRAME_HEADER_SIZE,
                "a foreign tag must be answered 1 after its header, with no launch");
        return 0;
    }
    if (!outcome.launch) {
        require(outcome.answer == ANSWER_REFUSED, "a second-launch frame lost without refusal");
        return 0;
    }
    require(outcome.answer == ANSWER_TAKEN, "a delivered launch not answered 1");

    const auto& launch = *outcome.launch;
    // Rebuilding the text from the pieces gives back the decoded payload up to its NUL.
    std::string payload(stream.substr(FRAME_HEADER_SIZE, consumed - FRAME_HEADER_SIZE));
    payload = payload.substr(0, payload.find('\0'));
    std::string rebuilt = launch.working_directory;
    for (const auto& argument : launch.arguments)
        rebuilt += "|" + argument;
    require(rebuilt == desk::files::utf8_lossy(payload), "pieces do not rebuild the payload");
    require(is_valid_utf8(launch.working_directory), "directory is not valid UTF-8");
    require(launch.working_directory.find('|') == std::string::npos, "separator in the directory");
    for (const auto& argument : launch.arguments) {
        require(is_valid_utf8(argument), "argument is not valid UTF-8");
        require(argument.find('|') == std::string::npos, "separator in an argument");
        require(argument.find('\0') == std::string::npos, "NUL in an argument");
    }
    // Decoding can make a payload longer (one stray byte becomes three); what still fits in a
    // frame must come back whole.
    if (!launch.arguments.empty() && rebuilt.size() + 1 <= MAX_PAYLOAD_SIZE) {
        const auto resent =
            format_payload(launch.working_directory, launch.arguments, MAX_PAYLOAD_SIZE);
        require(parse_payload(resent) == launch, "a launch does not survive being sent again");
    }
    return 0;
}
