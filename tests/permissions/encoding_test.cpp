/*
 * Checks the Z85 codec, call keys and command keys of the permissions layer. z85_encode and
 * z85_decode turn each group of four bytes into five characters and back. They return an error
 * value for a length that is not a whole number of groups, a character outside the alphabet, or a
 * group too large for 32 bits. CallKey builds its text from sixteen bytes through that codec, and
 * command keys are split and built in the form "desk:service|operation".
 */
#include "platform/core/permissions/call_key.hpp"
#include "platform/core/permissions/command_key.hpp"
#include "platform/core/permissions/service_names.hpp"
#include "platform/core/permissions/z85.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

// Eight bytes are two groups, so the text is ten characters long, and decoding it must give back
// the same eight bytes.
TEST(Z85, EncodesAndDecodesTheReferenceExample) {
    const std::array<std::uint8_t, 8> hello{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(desk::z85_encode(hello), "HelloWorld");
    const auto decoded = desk::z85_decode("HelloWorld");
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(std::ranges::equal(*decoded, hello));
}

TEST(Z85, ExtremesRoundTrip) {
    // An all-zero group and an all-0xFF group test both ends of a group's range, in both
    // directions.
    const std::array<std::uint8_t, 8> extremes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(desk::z85_encode(extremes), "00000%nSc0");
    EXPECT_TRUE(std::ranges::equal(*desk::z85_decode("00000%nSc0"), extremes));
}

TEST(Z85, RefusesBadInput) {
    const std::array<std::uint8_t, 3> three{1, 2, 3};
    EXPECT_EQ(desk::z85_encode(three).error(), desk::Z85Error::length_not_multiple);
    EXPECT_EQ(desk::z85_decode("Hello!").error(), desk::Z85Error::length_not_multiple);
    EXPECT_EQ(desk::z85_decode("Hel\"o").error(), desk::Z85Error::bad_character);
    EXPECT_EQ(desk::z85_decode("Hel o").error(), desk::Z85Error::bad_character);
    // These five characters are all in the alphabet, but their base-85 value exceeds what four
    // bytes hold, so decoding refuses them as overflow rather than wrapping.
    EXPECT_EQ(desk::z85_decode("#####").error(), desk::Z85Error::overflow);
}

// Sixteen bytes make four groups, hence the twenty characters of text_length.
TEST(CallKey, IsTwentyZ85CharactersOfSixteenFreshBytes) {
    const auto first = desk::CallKey::generate();
    const auto second = desk::CallKey::generate();
    EXPECT_EQ(first.text().size(), desk::CallKey::text_length);
    EXPECT_EQ(desk::z85_decode(first.text())->size(), desk::CallKey::byte_count);
    EXPECT_NE(first.text(), second.text());
}

TEST(CallKey, MatchesOnlyItsExactText) {
    const auto key = desk::CallKey::from_bytes({0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B,
                                                0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B});
    EXPECT_EQ(key.text(), "HelloWorldHelloWorld");
    EXPECT_TRUE(key.matches("HelloWorldHelloWorld"));
    // Matching is exact: the empty text, one character short, a trailing space and a case change
    // at either end all fail.
    for (const char* other : {"", "HelloWorldHelloWorl", "HelloWorldHelloWorld ",
                              "helloWorldHelloWorld", "HelloWorldHelloWorlD"})
        EXPECT_FALSE(key.matches(other)) << other;
}

struct SplitCase {
    const char* key;
    bool names_service;
    const char* service;
    const char* operation;
};

class CommandKeySplit : public testing::TestWithParam<SplitCase> {};

TEST_P(CommandKeySplit, FindsServiceAndOperation) {
    const auto& c = GetParam();
    // A key names a service only with the case-sensitive "desk:" prefix. The service runs to the
    // first bar and the operation to the next bar or the end, so "desk:a|b|c" gives "a" and "b"
    // and drops "c". A missing bar gives an empty operation.
    const auto split = desk::split_command_key(c.key);
    ASSERT_EQ(split.has_value(), c.names_service) << c.key;
    if (split) {
        EXPECT_EQ(split->service, c.service) << c.key;
        EXPECT_EQ(split->operation, c.operation) << c.key;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandKeySplit,
    testing::Values(SplitCase{"desk:window|start_dragging", true, "window", "start_dragging"},
                    SplitCase{"desk:window", true, "window", ""},
                    SplitCase{"desk:window|", true, "window", ""},
                    SplitCase{"desk:|close", true, "", "close"},
                    SplitCase{"desk:a|b|c", true, "a", "b"}, SplitCase{"desk:", true, "", ""},
                    SplitCase{"greet", false, "", ""},
                    SplitCase{"Desk:window|close", false, "", ""}, SplitCase{"", false, "", ""}));

TEST(CommandKey, MakesTheKeysTheHostRoutes) {
    EXPECT_EQ(desk::make_command_key(desk::service::window, desk::operation::window::close),
              "desk:window|close");
    EXPECT_EQ(
        desk::make_command_key(desk::service::autostart, desk::operation::autostart::is_enabled),
        "desk:autostart|is_enabled");
    // The stored channel_fetch_key must equal the key composed from its parts, so the two
    // spellings cannot drift apart.
    EXPECT_EQ(desk::make_command_key(desk::service::channel, desk::operation::channel::fetch),
              desk::channel_fetch_key);
}

} // namespace
