// Reading bytes as UTF-8 with U+FFFD for every ill-formed sequence.
#include "platform/core/files/utf8.hpp"

#include <gtest/gtest.h>

namespace {

constexpr const char* R = "\xEF\xBF\xBD"; // U+FFFD

struct Case {
    std::string input;
    std::string output;
};

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
    const std::string r = R;
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"caf\xE9", "caf" + r},                           // a Latin-1 byte
        {"\xFF\xFE", r + r},                              // never a lead byte
        {"\x80", r},                                      // a stray continuation
        {"\xC0\xAF", r + r},                              // overlong two-byte form
        {"\xE0\x80\xAF", r + r + r},                      // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},                      // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},              // past U+10FFFF
        {"\xE2\x82", r},                                  // truncated at the end
        {"\xE2\x82x", r + "x"},                           // truncated before ASCII
        {"\xF0\x9F\x98", r},                              // truncated four-byte form
        {std::string("a\0b", 3), std::string("a\0b", 3)}, // NUL is well-formed
    };
    for (const Case& c : cases)
        EXPECT_EQ(desk::files::utf8_lossy(std::string_view(c.input)), c.output)
            << testing::PrintToString(c.input);
}

} // namespace
