/*
 * Drives desk::LineReader with scripted sources and checks how it cuts bytes into lines. An LF
 * ends a line, and a CR ends one only when no LF is in the bytes at hand. Trailing bytes without
 * an end come out as a last line, an empty line means the stream ended, and a failed read gives an
 * error. A second set bounds lines to 8 bytes and reads last_cut() after each next_line() to learn
 * how many bytes of the line just returned were dropped.
 */
#include "platform/core/process/line_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace {

// One scripted read: bytes the pipe has at hand at that moment, or a failure.
struct Read {
    std::string bytes;
    bool fails = false;
};

// A stream that hands out its reads one by one, each cut to the reader's buffer.
desk::LineReader::Source scripted(std::vector<Read> reads) {
    // The queue is shared, so each copy of the lambda inside the reader keeps the same progress
    // across calls.
    auto queue = std::make_shared<std::deque<Read>>(reads.begin(), reads.end());
    return [queue](std::span<char> into) -> std::expected<std::size_t, std::string> {
        if (queue->empty())
            return 0;
        Read& next = queue->front();
        if (next.fails) {
            queue->pop_front();
            return std::unexpected(std::string("Input/output error (os error 5)"));
        }
        // A call never hands out more than the span allows; the rest of the same Read stays at the
        // front, so a line longer than the buffer arrives over several calls.
        const std::size_t count = std::min(into.size(), next.bytes.size());
        std::copy_n(next.bytes.begin(), count, into.begin());
        next.bytes.erase(0, count);
        if (next.bytes.empty())
            queue->pop_front();
        return count;
    };
}

// Every line, then "<error: text>" if the stream failed.
std::vector<std::string> all_lines(std::vector<Read> reads) {
    desk::LineReader reader(scripted(std::move(reads)));
    std::vector<std::string> lines;
    // An empty line is how the reader reports end of stream; an error also ends the list, after
    // one entry for it.
    for (;;) {
        auto line = reader.next_line();
        if (!line) {
            lines.push_back("<error: " + line.error() + ">");
            return lines;
        }
        if (line->empty())
            return lines;
        lines.push_back(*line);
    }
}

struct Case {
    const char* name;
    std::vector<Read> reads;
    std::vector<std::string> lines;
};

// Lets gtest name a failing case instead of dumping its raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Longer than one read of the buffer, within the bound on a line.
const std::string long_line = std::string(desk::LineReader::buffer_size + 3000, 'x') + "\n";
// long_line is buffer_size + 3001 bytes with its LF, so it needs more than one read yet stays
// under the default bound and comes back whole.
static_assert(desk::LineReader::buffer_size + 3001 < desk::LineReader::default_max_line);

class LineReaderCases : public ::testing::TestWithParam<Case> {};

TEST_P(LineReaderCases, CutsLikeTheChildsOutputIsReported) {
    EXPECT_EQ(all_lines(GetParam().reads), GetParam().lines);
}

// LfInLaterReadThanCr shows that a CR at the end of the bytes read so far ends the line at once:
// "a\r" comes out, and the LF of the next read becomes a line of its own.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineReaderCases,
    ::testing::Values(
        Case{"CrLfInOneWrite", {{"one\r\ntwo\r\n"}}, {"one\r\n", "two\r\n"}},
        Case{"CrBeforeLfInOneRead", {{"a\rb\n"}}, {"a\rb\n"}}, Case{"CrAlone", {{"a\r"}}, {"a\r"}},
        Case{"LfInLaterReadThanCr", {{"a\r"}, {"\nb"}}, {"a\r", "\n", "b"}},
        Case{"CrsWithoutLf", {{"a\rb\rc"}}, {"a\r", "b\r", "c"}},
        Case{"LfPreferredOverEarlierCr", {{"\r\r\n"}}, {"\r\r\n"}},
        Case{"LineAcrossReads", {{"ab"}, {"cd\n"}}, {"abcd\n"}},
        Case{"LastLineWithoutEnd", {{"x\nabc"}}, {"x\n", "abc"}},
        Case{"LongerThanTheBuffer", {{long_line}}, {long_line}}, Case{"EmptyStream", {}, {}},
        Case{"FailureAfterBytes",
             {{"ab"}, {"", true}},
             {"ab", "<error: Input/output error (os error 5)>"}},
        Case{"FailureAtOnce", {{"", true}}, {"<error: Input/output error (os error 5)>"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A line over the bound: its first bytes, whole characters only, and the count of the bytes
// left out; every line after it arrives whole.
struct BoundCase {
    const char* name;
    std::vector<Read> reads;
    std::vector<std::pair<std::string, std::size_t>> lines; // bytes, bytes cut
};

void PrintTo(const BoundCase& c, std::ostream* out) {
    *out << c.name;
}

class BoundCases : public ::testing::TestWithParam<BoundCase> {};

TEST_P(BoundCases, KeepTheStartAndCountTheRest) {
    // The bound counts the line end: "1234567\n" is exactly 8 bytes and is kept whole, while
    // "12345678\n" keeps its 8 digits and reports 1 byte cut, the LF.
    desk::LineReader reader(scripted(GetParam().reads), 8);
    std::vector<std::pair<std::string, std::size_t>> lines;
    // Stops at the first error or at the empty line that ends the stream.
    for (auto line = reader.next_line(); line && !line->empty(); line = reader.next_line())
        lines.emplace_back(*line, reader.last_cut());
    EXPECT_EQ(lines, GetParam().lines);
}

// Two bytes: after "1234567" only one byte of room is left, so 7 bytes are kept and 3 are cut
// rather than splitting the character.
const std::string e_acute = "\xC3\xA9";
// With "ab" in front, only 6 of these bytes fit the bound, so the cut is huge.size() - 6, plus 1
// for the LF.
const std::string huge = std::string(3 * desk::LineReader::buffer_size + 5, 'y');

INSTANTIATE_TEST_SUITE_P(
    Bound, BoundCases,
    ::testing::Values(
        BoundCase{"ExactlyTheBound", {{"1234567\n"}}, {{"1234567\n", 0}}},
        BoundCase{"OneOverLosesItsEnd", {{"12345678\nok\n"}}, {{"12345678", 1}, {"ok\n", 0}}},
        BoundCase{"OverManyReads",
                  {{"ab"}, {huge}, {"\nnext\n"}},
                  {{"ab" + huge.substr(0, 6), huge.size() - 6 + 1}, {"next\n", 0}}},
        BoundCase{"CutBeforeAHalfCharacter",
                  {{"1234567" + e_acute + "\nz\n"}},
                  {{"1234567", 3}, {"z\n", 0}}},
        BoundCase{"LastLineOverTheBound", {{"a\n0123456789"}}, {{"a\n", 0}, {"01234567", 2}}},
        BoundCase{"ManyLongLinesInARow",
                  {{"0123456789\n0123456789\r\n"}},
                  {{"01234567", 3}, {"01234567", 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
