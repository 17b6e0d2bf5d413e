// The second-launch payload as both ends read it: how a received text splits into working
// directory and arguments, and what a launch puts into it.
#include "platform/core/single_instance/launch_payload.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using desk::single_instance::format_payload;
using desk::single_instance::parse_payload;
using desk::single_instance::SecondLaunch;
using namespace std::string_literals;

// The replacement character, in UTF-8, that every invalid sequence becomes in these cases.
const std::string FFFD = "\xEF\xBF\xBD";

struct ParseCase {
    const char* name;
    std::string bytes;
    SecondLaunch expected;
};

class ParsePayload : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsePayload, SplitsAtEverySeparator) {
    EXPECT_EQ(parse_payload(GetParam().bytes), GetParam().expected);
}

// The first piece is the directory and every later piece an argument; each byte of a surrogate or
// overlong form is replaced on its own, so the 3-byte surrogate gives three replacements and the
// 2-byte overlong form two.
INSTANTIATE_TEST_SUITE_P(
    Received, ParsePayload,
    ::testing::Values(
        ParseCase{"directory_and_arguments",
                  "C:\\Data|prog|--minimized\0"s,
                  {"C:\\Data", {"prog", "--minimized"}}},
        ParseCase{"no_separator_is_all_directory", "/home/user\0"s, {"/home/user", {}}},
        ParseCase{
            "trailing_separator_keeps_an_empty_argument", "/d|prog|\0"s, {"/d", {"prog", ""}}},
        ParseCase{"separator_only", "|\0"s, {"", {""}}}, ParseCase{"empty_text", "\0"s, {"", {}}},
        ParseCase{"empty_pieces_in_between", "/d||x\0"s, {"/d", {"", "x"}}},
        ParseCase{
            "invalid_utf8_becomes_replacement", "/d\xFF|x\xC3\0"s, {"/d" + FFFD, {"x" + FFFD}}},
        ParseCase{"surrogate_and_overlong_forms_are_replaced",
                  "\xED\xA0\x80|\xC0\xAF\0"s,
                  {FFFD + FFFD + FFFD, {FFFD + FFFD}}},
        ParseCase{"stops_at_the_first_nul", "/d|p\0junk|x\0"s, {"/d", {"p"}}},
        ParseCase{"no_nul_reads_to_the_end", "/d|p"s, {"/d", {"p"}}},
        ParseCase{
            "utf8_text_passes_unchanged", "/home/zoë|prog|é\0"s, {"/home/zoë", {"prog", "é"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatPayload, JoinsDirectoryAndArgumentsAndEndsWithNul) {
    const std::vector<std::string> arguments = {"C:\\prog.exe", "--minimized"};
    // 1024 is a byte limit on the whole payload, NUL included.
    EXPECT_EQ(format_payload("C:\\Data", arguments, 1024), "C:\\Data|C:\\prog.exe|--minimized\0"s);
    // An empty directory and no arguments still give a separator, which parse_payload reads back
    // as one empty argument.
    EXPECT_EQ(format_payload("", {}, 1024), "|\0"s);
}

TEST(FormatPayload, SeparatorInsideAnArgumentReadsAsTwoArguments) {
    const std::vector<std::string> arguments = {"prog", "a|b"};
    // Separators inside arguments are not escaped, so "a|b" comes back as two arguments.
    EXPECT_EQ(parse_payload(format_payload("/d", arguments, 1024)),
              (SecondLaunch{"/d", {"prog", "a", "b"}}));
}

TEST(FormatPayload, ReplacesInvalidUtf8BeforeSending) {
    const std::vector<std::string> arguments = {"prog\xFE"};
    // "/\x80" and "prog\xFE" each get one replacement character for their invalid byte.
    EXPECT_EQ(format_payload("/\x80", arguments, 1024), "/" + FFFD + "|prog" + FFFD + '\0');
}

TEST(FormatPayload, LeavesOutTrailingArgumentsThatPassTheLimit) {
    const std::vector<std::string> arguments = {"prog", "1234", "x"};
    // "/d|prog" and the NUL are 8 bytes; "|1234" would make 13.
    EXPECT_EQ(format_payload("/d", arguments, 12), "/d|prog\0"s);
    // With 13, "|1234" fits exactly; "|x" would make 15.
    EXPECT_EQ(format_payload("/d", arguments, 13), "/d|prog|1234\0"s);
    // A directory that cannot fit is sent empty rather than cut.
    EXPECT_EQ(format_payload(std::string(20, 'd'), arguments, 10), "|prog\0"s);
}

} // namespace
