// A received frame as the receiver decides on it, whole or in pieces, and the result word.
#include "platform/core/single_instance/frame.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace desk::single_instance;
using namespace std::string_literals;

// A header announcing `size` bytes, whatever follows it.
std::string header(std::uint64_t tag, std::uint32_t size) {
    // Keeps only the header of an encoded frame, so a header can announce a size, such as
    // MAX_PAYLOAD_SIZE + 1, with no payload behind it.
    return encode_frame(tag, std::string(size, 'x')).substr(0, FRAME_HEADER_SIZE);
}

struct FrameCase {
    const char* name;
    std::string bytes;
    ResultWord answer;
    std::optional<SecondLaunch> launch;
    // The header is 12 bytes, 8 of tag and 4 of size, so e.g. the 20-byte "/d|prog|--minimized\0"
    // gives 12 + 20.
    std::size_t consumed; // how much of `bytes` the frame takes
};

class ReceivedFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ReceivedFrame, AnswersAsATaggedWindowMessageWould) {
    const auto& expected = GetParam();
    FrameReader whole;
    // feed reports how many bytes it took, and a decided reader wants nothing more.
    EXPECT_EQ(whole.feed(expected.bytes), expected.consumed);
    EXPECT_EQ(whole.wanted(), 0u);
    ASSERT_TRUE(whole.outcome());
    EXPECT_EQ(whole.outcome()->answer, expected.answer);
    EXPECT_EQ(whole.outcome()->launch, expected.launch);

    // One byte at a time, as a slow sender would deliver it: the same decision.
    FrameReader bytewise;
    std::size_t consumed = 0;
    // Feeding stops as soon as the reader wants nothing, so bytes after the frame are never
    // offered.
    while (bytewise.wanted() > 0 && consumed < expected.bytes.size())
        consumed += bytewise.feed(std::string_view(expected.bytes).substr(consumed, 1));
    EXPECT_EQ(consumed, expected.consumed);
    ASSERT_TRUE(bytewise.outcome());
    EXPECT_EQ(bytewise.outcome()->answer, expected.answer);
    EXPECT_EQ(bytewise.outcome()->launch, expected.launch);
}

// A tag other than 0x606 is answered as taken after the header alone; an oversized size is refused
// after the header; trailing "more" stays unconsumed; the 7-byte "/d|a\0|b" takes 12 + 7, but
// parsing ends at its NUL, dropping "|b".
INSTANTIATE_TEST_SUITE_P(
    Frames, ReceivedFrame,
    ::testing::Values(FrameCase{"second_launch", encode_frame(0x606, "/d|prog|--minimized\0"s),
                                ANSWER_TAKEN, SecondLaunch{"/d", {"prog", "--minimized"}}, 12 + 20},
                      FrameCase{"wrong_tag_is_answered_1_and_not_read",
                                encode_frame(0x607, "/d|prog\0"s), ANSWER_TAKEN, std::nullopt, 12},
                      FrameCase{"zero_tag", encode_frame(0, ""), ANSWER_TAKEN, std::nullopt, 12},
                      FrameCase{"oversized_payload_is_refused_unread",
                                header(0x606, MAX_PAYLOAD_SIZE + 1), ANSWER_REFUSED, std::nullopt,
                                12},
                      FrameCase{"empty_payload_is_an_empty_launch", encode_frame(0x606, ""),
                                ANSWER_TAKEN, SecondLaunch{}, 12},
                      FrameCase{"bytes_after_the_frame_are_left",
                                encode_frame(0x606, "/d\0"s) + "more", ANSWER_TAKEN,
                                SecondLaunch{"/d", {}}, 15},
                      FrameCase{"size_counts_not_the_nul", encode_frame(0x606, "/d|a\0|b"s),
                                ANSWER_TAKEN, SecondLaunch{"/d", {"a"}}, 12 + 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Wanted counts down: 12 for the header, then the 300 announced, then 1 after 299 bytes.
TEST(ReceivedFrame, WantsTheHeaderThenTheAnnouncedPayload) {
    FrameReader reader;
    EXPECT_EQ(reader.wanted(), FRAME_HEADER_SIZE);
    reader.feed(header(0x606, 300));
    EXPECT_EQ(reader.wanted(), 300u);
    EXPECT_FALSE(reader.outcome());
    reader.feed(std::string(299, 'a'));
    EXPECT_EQ(reader.wanted(), 1u);
    reader.feed("\0"s);
    ASSERT_TRUE(reader.outcome());
    // A payload with no separator is all working directory.
    EXPECT_EQ(reader.outcome()->launch->working_directory, std::string(299, 'a'));
}

// -1 and a value using all eight bytes check that signs and high bytes survive.
TEST(ResultWord, RoundTripsThroughItsEightBytes) {
    for (ResultWord word :
         {ResultWord{0}, ResultWord{1}, ResultWord{-1}, ResultWord{0x0102030405060708}}) {
        EXPECT_EQ(decode_result(encode_result(word)), word);
    }
    // Little-endian: 1 is in the first byte and the last byte is zero.
    EXPECT_EQ(encode_result(1)[0], 1);
    EXPECT_EQ(encode_result(1)[7], 0);
}

TEST(FrameEncoding, IsTagThenSizeLittleEndianThenPayload) {
    // Tag 0x606 as 06 06 and six zero bytes, size 2 as 02 and three zero bytes, then "a\0": 14
    // bytes.
    EXPECT_EQ(encode_frame(0x606, "a\0"s), "\x06\x06\0\0\0\0\0\0\x02\0\0\0a\0"s);
}

} // namespace
