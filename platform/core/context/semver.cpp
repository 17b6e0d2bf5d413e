/*
 * Parses and orders semantic versions. parse_semver walks the text once with a shared cursor:
 * read_number takes major, minor and patch with a dot between each, then an optional '-'
 * pre-release and an optional '+' build are read by read_identifiers, and any byte left over is an
 * error at that cursor. Each failure reports the first broken rule with its byte offset, and no
 * partial version is returned. operator<=> orders by the three numbers, then by the pre-release
 * identifiers, which split_dots separates and compare_identifier compares one by one; build
 * metadata plays no part.
 */
#include "platform/core/context/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>
#include <vector>

namespace desk {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// True for an empty view, so callers must rule out empty identifiers first; read_identifiers does
// so before it tests for a leading zero.
bool all_digits(std::string_view s) { return std::ranges::all_of(s, is_digit); }

// <numeric identifier>: "0" or a non-zero digit followed by digits; must fit 64 bits.
std::expected<std::uint64_t, SemVerError> read_number(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && is_digit(text[pos]))
        ++pos;
    // No digit at the cursor: "1..2" fails here at offset 2 while reading minor.
    if (pos == start)
        return std::unexpected(SemVerError{"expected a number", start});
    // A lone "0" is accepted, but "007" fails at its first digit.
    if (pos - start > 1 && text[start] == '0')
        return std::unexpected(SemVerError{"number has a leading zero", start});
    std::uint64_t value = 0;
    // from_chars reports result_out_of_range above 2^64 - 1, so "18446744073709551616" is rejected
    // as too large rather than wrapping.
    auto [end, ec] = std::from_chars(text.data() + start, text.data() + pos, value);
    if (ec != std::errc{})
        return std::unexpected(SemVerError{"number too large", start});
    return value;
}

// Dot-separated identifiers up to (not including) one of the stop characters.
std::expected<std::string, SemVerError> read_identifiers(std::string_view text, std::size_t& pos,
                                                         bool numeric_rules, char stop) {
    // start marks the whole run so the result keeps its dots, e.g. "rc.1"; begin marks each single
    // identifier for the checks below.
    const std::size_t start = pos;
    for (;;) {
        const std::size_t begin = pos;
        while (pos < text.size() && is_identifier_char(text[pos]))
            ++pos;
        const std::string_view ident = text.substr(begin, pos - begin);
        if (ident.empty())
            return std::unexpected(SemVerError{"empty identifier", begin});
        // Only all-digit identifiers count as numeric, so "01" fails while "0a" passes; the build
        // part turns these rules off.
        if (numeric_rules && ident.size() > 1 && ident[0] == '0' && all_digits(ident))
            return std::unexpected(SemVerError{"numeric identifier has a leading zero", begin});
        // A dot always demands another identifier, so a trailing dot as in "rc." fails with an
        // empty identifier.
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            continue;
        }
        // The run may end only at the stop character or at the end of text; "1.0.0-a_b" fails at
        // offset 7, the '_'.
        if (pos < text.size() && text[pos] != stop)
            return std::unexpected(SemVerError{"unexpected character", pos});
        return std::string(text.substr(start, pos - start));
    }
}

// Keeps the empty parts between adjacent dots; versions from parse_semver never contain them.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '.') {
            parts.push_back(s.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    return parts;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool na = all_digits(a), nb = all_digits(b);
    if (na && nb) {
        // Numeric identifiers carry no leading zeros, so comparing length first and then digits
        // orders "9" before "10" without converting them; in a mixed pair the non-numeric side
        // sorts higher.
        if (a.size() != b.size())
            return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (na != nb)
        return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

} // namespace

std::string SemVer::to_string() const {
    std::string out =
        std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    // Empty parts are left out entirely, so 1.2.3 with no pre-release prints "1.2.3", not
    // "1.2.3-".
    if (!pre_release.empty())
        out += '-' + pre_release;
    if (!build.empty())
        out += '+' + build;
    return out;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
    if (auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
        c != 0)
        return c;
    // When either side lacks a pre-release, the bool comparison makes the side without one
    // greater: 1.0.0 > 1.0.0-alpha; when both lack one they are equal, whatever their builds.
    if (pre_release.empty() || other.pre_release.empty())
        return pre_release.empty() <=> other.pre_release.empty();
    const auto a = split_dots(pre_release), b = split_dots(other.pre_release);
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (auto c = compare_identifier(a[i], b[i]); c != 0)
            return c;
    // With all shared identifiers equal, the longer list sorts later: "alpha" < "alpha.1".
    return a.size() <=> b.size();
}

std::string to_string(const SemVerError& error) {
    // Reading "1" gives SemVerError { what: "expected '.'", position: 1 }.
    return "SemVerError { what: \"" + std::string(error.what) +
           "\", position: " + std::to_string(error.position) + " }";
}

std::expected<SemVer, SemVerError> parse_semver(std::string_view text) {
    SemVer v;
    std::size_t pos = 0;
    auto expect_dot = [&]() -> std::expected<void, SemVerError> {
        if (pos >= text.size() || text[pos] != '.')
            return std::unexpected(SemVerError{"expected '.'", pos});
        ++pos;
        return {};
    };
    auto major = read_number(text, pos);
    if (!major)
        return std::unexpected(major.error());
    if (auto d = expect_dot(); !d)
        return std::unexpected(d.error());
    auto minor = read_number(text, pos);
    if (!minor)
        return std::unexpected(minor.error());
    if (auto d = expect_dot(); !d)
        return std::unexpected(d.error());
    auto patch = read_number(text, pos);
    if (!patch)
        return std::unexpected(patch.error());
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    // '-' is itself an identifier character, so "1.0.0-rc-1" keeps "rc-1" whole; a '+' ends the
    // pre-release and hands over to the build part.
    if (pos < text.size() && text[pos] == '-') {
        ++pos;
        auto pre = read_identifiers(text, pos, true, '+');
        if (!pre)
            return std::unexpected(pre.error());
        v.pre_release = std::move(*pre);
    }
    if (pos < text.size() && text[pos] == '+') {
        ++pos;
        // With '\0' as the stop, the build runs to the end of the text, and an embedded NUL byte
        // is caught by the final position check.
        auto build = read_identifiers(text, pos, false, '\0');
        if (!build)
            return std::unexpected(build.error());
        v.build = std::move(*build);
    }
    if (pos != text.size())
        return std::unexpected(SemVerError{"unexpected character", pos});
    return v;
}

} // namespace desk
