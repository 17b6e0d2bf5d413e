/*
 * Checks glob patterns for window labels. GlobPattern::compile turns a pattern into either a
 * matcher or an error that carries a kind and a byte position, and matches tests a whole label.
 * The match table covers literals, "?", "*", bracket sets, slash and backslash equivalence, and
 * "**" components. The error table pins each compile failure to the index where its faulty
 * construct starts.
 */
#include "platform/core/permissions/glob.hpp"

#include <gtest/gtest.h>

namespace {

struct MatchCase {
    const char* pattern;
    const char* label;
    bool matches;
};

class GlobMatch : public testing::TestWithParam<MatchCase> {};

// Every match case must compile, so a failing compile is reported with its debug text instead of
// showing up as a misleading mismatch.
TEST_P(GlobMatch, WholeLabel) {
    const auto& c = GetParam();
    const auto pattern = desk::GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << pattern.error().debug_text();
    EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlobMatch,
    testing::Values(
        // The table's only pattern: exact, whole, case-sensitive.
        MatchCase{"main", "main", true}, MatchCase{"main", "Main", false},
        MatchCase{"main", "MAIN", false}, MatchCase{"main", "main2", false},
        MatchCase{"main", "xmain", false}, MatchCase{"main", "", false},
        MatchCase{"main", "mai", false},
        // Question mark: exactly one character, a multi-byte one included.
        MatchCase{"m?in", "main", true}, MatchCase{"m?in", "min", false},
        MatchCase{"m?in", "m\xC3\xA9in", true}, MatchCase{"?", "", false},
        // Asterisk: any run, the empty one, slashes and a leading full stop included.
        MatchCase{"*", "", true}, MatchCase{"*", ".hidden/a\\b", true},
        MatchCase{"main*", "main", true}, MatchCase{"main*", "main-2", true},
        MatchCase{"*-view", "settings-view", true}, MatchCase{"*-view", "settings-viewer", false},
        MatchCase{"a*b*c", "aXbYbZc", true}, MatchCase{"a*b*c", "aXbYbZ", false},
        MatchCase{"*a*", "bab", true}, MatchCase{"a?*", "a", false},
        // Bracket expressions: sets, ranges, negation, "]" and "-" as members.
        MatchCase{"win[0-9]", "win7", true}, MatchCase{"win[0-9]", "winx", false},
        MatchCase{"win[!0-9]", "winx", true}, MatchCase{"win[!0-9]", "win7", false},
        MatchCase{"[ab]", "b", true}, MatchCase{"[ab]", "c", false}, MatchCase{"[]]", "]", true},
        MatchCase{"[!]]", "]", false}, MatchCase{"[!]]", "a", true}, MatchCase{"[a-]", "-", true},
        MatchCase{"[z-a]", "m", false}, MatchCase{"[*?]", "?", true}, MatchCase{"[*?]", "x", false},
        // Slash and backslash match each other, as literals and in sets.
        MatchCase{"a/b", "a\\b", true}, MatchCase{"a\\b", "a/b", true},
        MatchCase{"a[/]b", "a\\b", true}, MatchCase{"a[!/]b", "a\\b", false},
        // "**" as a whole component matches any run.
        MatchCase{"**", "a/b/c", true}, MatchCase{"**/main", "x/y/main", true},
        MatchCase{"a/**/b", "a/x/y/b", true}, MatchCase{"a/**", "a/", true},
        MatchCase{"a\\**", "a/x", true}, MatchCase{"**/main", "main", false}));

struct ErrorCase {
    const char* pattern;
    desk::GlobErrorKind kind;
    std::size_t position;
};

class GlobCompileError : public testing::TestWithParam<ErrorCase> {};

TEST_P(GlobCompileError, IsReportedWithItsPlace) {
    const auto& c = GetParam();
    const auto pattern = desk::GlobPattern::compile(c.pattern);
    ASSERT_FALSE(pattern) << c.pattern;
    EXPECT_EQ(pattern.error().kind, c.kind) << c.pattern;
    EXPECT_EQ(pattern.error().position, c.position) << c.pattern;
}

// "[]" and "[!]" count as unclosed rather than empty, because a "]" right after the opening
// bracket or its "!" is taken as a member, as the match case "[]]" shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlobCompileError,
    testing::Values(ErrorCase{"***", desk::GlobErrorKind::too_many_stars, 0},
                    ErrorCase{"a/****", desk::GlobErrorKind::too_many_stars, 2},
                    ErrorCase{"a**", desk::GlobErrorKind::stars_not_a_component, 1},
                    ErrorCase{"**a", desk::GlobErrorKind::stars_not_a_component, 0},
                    ErrorCase{"a/**b/c", desk::GlobErrorKind::stars_not_a_component, 2},
                    ErrorCase{"[", desk::GlobErrorKind::bracket_without_member, 0},
                    ErrorCase{"x[!", desk::GlobErrorKind::bracket_without_member, 1},
                    ErrorCase{"[]", desk::GlobErrorKind::unclosed_bracket, 0},
                    ErrorCase{"[!]", desk::GlobErrorKind::unclosed_bracket, 0},
                    ErrorCase{"ma[in", desk::GlobErrorKind::unclosed_bracket, 2}));

// source() gives back the pattern text unchanged, and debug_text renders the position and the
// message in one fixed form.
TEST(GlobPattern, KeepsItsSourceAndReportsErrorsInDebugForm) {
    EXPECT_EQ(desk::GlobPattern::compile("m[a]in")->source(), "m[a]in");
    EXPECT_EQ(desk::GlobPattern::compile("ma[in").error().debug_text(),
              "GlobError { pos: 2, msg: \"bracket expression without its closing bracket\" }");
}

} // namespace
