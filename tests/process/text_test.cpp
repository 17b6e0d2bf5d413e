/*
 * Checks two text helpers. decode_utf8_lossy puts fffd in place of each maximal ill-formed subpart
 * and takes a scratch string, but returns a view of the input itself when nothing needs replacing.
 * trim_white_space strips white space from both ends and keeps everything inside.
 */
#include "platform/core/process/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

class DecodeCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCases, ReplacesEachMaximalIllFormedSubpart) {
    std::string scratch;
    EXPECT_EQ(desk::decode_utf8_lossy(GetParam().bytes, scratch), GetParam().text);
}

// fffd is one replacement in the expected text. The counts show the rule: a cut-off prefix of a
// sequence gives one, as in TruncatedThreeByteIsOne. Bytes that no valid sequence can continue
// from, as in the overlong, surrogate and beyond-last-code-point cases, give one each.
const std::string fffd = "\xEF\xBF\xBD";

// The ill-formed cases follow the Unicode Standard's table of maximal subparts.
INSTANTIATE_TEST_SUITE_P(
    Utf8, DecodeCases,
    ::testing::Values(
        DecodeCase{"Ascii", "abc\n", "abc\n"},
        DecodeCase{"Multibyte", "d\xC3\xA9j\xC3\xA0 \xE3\x80\x80 \xF0\x9F\x9A\x80",
                   "d\xC3\xA9j\xC3\xA0 \xE3\x80\x80 \xF0\x9F\x9A\x80"},
        DecodeCase{"Latin1ByteE9", "\xE9\n", fffd + "\n"},
        DecodeCase{"TruncatedThreeByteIsOne", "\xE3\x80", fffd},
        DecodeCase{"TruncatedThenAscii",
                   "\xF0\x9F\x9A"
                   "a",
                   fffd + "a"},
        DecodeCase{"LoneContinuations", "\x80\xBF", fffd + fffd},
        DecodeCase{"OverlongTwoByte", "\xC0\xAF", fffd + fffd},
        DecodeCase{"OverlongThreeByte", "\xE0\x80\xAF", fffd + fffd + fffd},
        DecodeCase{"Surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        DecodeCase{"BeyondLastCodePoint", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        DecodeCase{"InvalidLeadBytes", "\xF5\xFF", fffd + fffd},
        DecodeCase{"UnicodeTableExample", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                   "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decode, ValidBytesAreNotCopied) {
    const std::string bytes = "d\xC3\xA9j\xC3\xA0\n";
    std::string scratch;
    // Comparing data() pointers proves that no copy was made: the view must start at the input's
    // own first byte.
    EXPECT_EQ(desk::decode_utf8_lossy(bytes, scratch).data(), bytes.data());
    EXPECT_TRUE(scratch.empty());
}

struct TrimCase {
    const char* name;
    std::string text;
    std::string trimmed;
};

void PrintTo(const TrimCase& c, std::ostream* out) {
    *out << c.name;
}

class TrimCases : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimCases, RemovesWhiteSpaceAtTheEndsOnly) {
    // The cases mark the border of white space: the named spaces and line ends are removed, while
    // the zero-width space, the byte order mark and fffd stay, even at the ends.
    EXPECT_EQ(desk::trim_white_space(GetParam().text), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(
    WhiteSpace, TrimCases,
    ::testing::Values(TrimCase{"TabAndBlanks", "\tabc  \n", "abc"},
                      TrimCase{"CrLf", "  abc\r\n", "abc"},
                      TrimCase{"InsideKept", "a \t b\n", "a \t b"},
                      TrimCase{"OnlyWhiteSpace", " \t\r\n", ""}, TrimCase{"OnlyLineEnd", "\n", ""},
                      TrimCase{"NoBreakSpace",
                               "\xC2\xA0"
                               "abc"
                               "\xC2\xA0",
                               "abc"},
                      TrimCase{"IdeographicSpace",
                               "\xE3\x80\x80"
                               "abc"
                               "\xE3\x80\x80",
                               "abc"},
                      TrimCase{"NextLineAndLineSeparator",
                               "\xC2\x85"
                               "abc"
                               "\xE2\x80\xA8",
                               "abc"},
                      TrimCase{"ZeroWidthSpaceKept",
                               "\xE2\x80\x8B"
                               "abc"
                               "\xE2\x80\x8B\n",
                               "\xE2\x80\x8B"
                               "abc"
                               "\xE2\x80\x8B"},
                      TrimCase{"ByteOrderMarkKept",
                               "\xEF\xBB\xBF"
                               "abc\n",
                               "\xEF\xBB\xBF"
                               "abc"},
                      TrimCase{"ReplacementKept", "\xEF\xBF\xBD\n", "\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
