// Glob patterns for window and web-view labels: compiled once, matched against whole labels.
//
// A question mark matches one character, an asterisk any run (the empty one included), a
// bracket expression one character of a set of characters and ranges ("[!...]" one outside
// it); every other character matches itself, case-sensitively. The wildcards match a slash
// or a leading full stop like any other character, and a slash and a backslash match each
// other. "**" matches any run too, but only as a whole path component.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace desk {

enum class GlobErrorKind {
    too_many_stars,         // three or more asterisks in a row
    stars_not_a_component,  // "**" with something other than a separator or an end beside it
    bracket_without_member, // "[" or "[!" at the end of the pattern
    unclosed_bracket,       // "[" with members but without its "]"
};

struct GlobError {
    GlobErrorKind kind;
    std::size_t position; // byte offset of the offending token in the pattern

    // "GlobError { pos: 3, msg: \"...\" }": the debugging form used in start-up reports.
    std::string debug_text() const;
};

class GlobPattern {
  public:
    static std::expected<GlobPattern, GlobError> compile(std::string_view source);

    // Whether the whole of `text` matches. Invalid UTF-8 bytes count as one character each.
    bool matches(std::string_view text) const;

    const std::string& source() const { return source_; }

    bool operator==(const GlobPattern& other) const { return source_ == other.source_; }

    struct Range {
        char32_t first;
        char32_t last;
    };
    enum class TokenKind { literal, any_char, any_run, set, negated_set };
    struct Token {
        TokenKind kind;
        char32_t ch = 0;           // literal only
        std::vector<Range> ranges; // sets only; a single character is a range of one
    };

  private:
    GlobPattern(std::string source, std::vector<Token> tokens)
        : source_(std::move(source)), tokens_(std::move(tokens)) {}

    std::string source_;
    std::vector<Token> tokens_;
};

} // namespace desk
