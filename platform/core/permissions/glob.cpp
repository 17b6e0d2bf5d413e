#include "platform/core/permissions/glob.hpp"

#include <string>

namespace desk {

namespace {

struct Decoded {
    char32_t ch;
    std::size_t length;
};

// Labels are UTF-8, and "?" stands for one character, not one byte. A byte that does not
// start a well-formed sequence stands for itself, mapped into the surrogate block where no
// well-formed sequence can land, so invalid input never matches a valid character.
Decoded decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const Decoded invalid{0xDC00u + lead, 1};
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return invalid;
    }
    if (at + length > text.size())
        return invalid;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return invalid;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return invalid;
    return {value, length};
}

bool is_separator(char32_t c) {
    return c == U'/' || c == U'\\';
}

bool same_character(char32_t pattern, char32_t text) {
    return pattern == text || (is_separator(pattern) && is_separator(text));
}

bool in_ranges(const std::vector<GlobPattern::Range>& ranges, char32_t c) {
    for (const auto& range : ranges) {
        if (range.first <= c && c <= range.last)
            return true;
    }
    return false;
}

bool in_set(const std::vector<GlobPattern::Range>& ranges, char32_t c) {
    if (in_ranges(ranges, c))
        return true;
    if (c == U'/')
        return in_ranges(ranges, U'\\');
    if (c == U'\\')
        return in_ranges(ranges, U'/');
    return false;
}

bool token_matches(const GlobPattern::Token& token, char32_t c) {
    using Kind = GlobPattern::TokenKind;
    switch (token.kind) {
    case Kind::literal:
        return same_character(token.ch, c);
    case Kind::any_char:
        return true;
    case Kind::set:
        return in_set(token.ranges, c);
    case Kind::negated_set:
        return !in_set(token.ranges, c);
    case Kind::any_run:
        break;
    }
    return false;
}

std::string_view message(GlobErrorKind kind) {
    switch (kind) {
    case GlobErrorKind::too_many_stars:
        return "three or more asterisks in a row";
    case GlobErrorKind::stars_not_a_component:
        return "'**' must stand as a whole path component";
    case GlobErrorKind::bracket_without_member:
        return "bracket expression without a member";
    case GlobErrorKind::unclosed_bracket:
        return "bracket expression without its closing bracket";
    }
    return "invalid pattern";
}

} // namespace

std::string GlobError::debug_text() const {
    return "GlobError { pos: " + std::to_string(position) + ", msg: \"" +
           std::string(message(kind)) + "\" }";
}

std::expected<GlobPattern, GlobError> GlobPattern::compile(std::string_view source) {
    std::vector<Token> tokens;
    std::size_t at = 0;
    while (at < source.size()) {
        const char c = source[at];
        if (c == '*') {
            std::size_t run = 0;
            while (at + run < source.size() && source[at + run] == '*')
                ++run;
            if (run >= 3)
                return std::unexpected(GlobError{GlobErrorKind::too_many_stars, at});
            if (run == 2) {
                const bool starts_component = at == 0 || is_separator(source[at - 1]);
                const bool ends_component = at + 2 == source.size() || is_separator(source[at + 2]);
                if (!starts_component || !ends_component)
                    return std::unexpected(GlobError{GlobErrorKind::stars_not_a_component, at});
            }
            tokens.push_back({TokenKind::any_run, 0, {}});
            at += run;
        } else if (c == '?') {
            tokens.push_back({TokenKind::any_char, 0, {}});
            ++at;
        } else if (c == '[') {
            const std::size_t open = at;
            std::size_t i = at + 1;
            Token set{TokenKind::set, 0, {}};
            if (i < source.size() && source[i] == '!') {
                set.kind = TokenKind::negated_set;
                ++i;
            }
            bool closed = false;
            while (i < source.size()) {
                const Decoded first = decode(source, i);
                // A "]" right after the opening (or after "!") is a member, not the end.
                if (first.ch == U']' && !set.ranges.empty()) {
                    closed = true;
                    ++i;
                    break;
                }
                i += first.length;
                char32_t last = first.ch;
                // "a-z" is a range; a "-" before the closing bracket is a member itself.
                if (i + 1 < source.size() && source[i] == '-' && source[i + 1] != ']') {
                    const Decoded end = decode(source, i + 1);
                    last = end.ch;
                    i += 1 + end.length;
                }
                set.ranges.push_back({first.ch, last});
            }
            if (!closed) {
                const auto kind = set.ranges.empty() ? GlobErrorKind::bracket_without_member
                                                     : GlobErrorKind::unclosed_bracket;
                return std::unexpected(GlobError{kind, open});
            }
            tokens.push_back(std::move(set));
            at = i;
        } else {
            const Decoded literal = decode(source, at);
            tokens.push_back({TokenKind::literal, literal.ch, {}});
            at += literal.length;
        }
    }
    return GlobPattern(std::string(source), std::move(tokens));
}

bool GlobPattern::matches(std::string_view text) const {
    // Greedy scan that remembers only the last run wildcard: when a later token fails, the
    // run takes one more character and the scan resumes after it. One resume point is
    // enough because every run wildcard matches any run, so at most O(tokens x text) steps.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t token = 0;
    std::size_t at = 0;
    std::size_t run_token = none;
    std::size_t run_resume = 0;
    while (true) {
        if (token < tokens_.size() && tokens_[token].kind == TokenKind::any_run) {
            run_token = token++;
            run_resume = at;
            continue;
        }
        if (at == text.size() && token == tokens_.size())
            return true;
        if (at < text.size() && token < tokens_.size()) {
            const Decoded next = decode(text, at);
            if (token_matches(tokens_[token], next.ch)) {
                ++token;
                at += next.length;
                continue;
            }
        }
        if (run_token == none || run_resume == text.size())
            return false;
        run_resume += decode(text, run_resume).length;
        at = run_resume;
        token = run_token + 1;
    }
}

} // namespace desk
