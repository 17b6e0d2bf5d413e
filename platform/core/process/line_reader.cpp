/*
 * Splits the source's bytes into lines through one buffer that persists between calls, so bytes
 * after a returned line end wait there for the next call. keep holds each line within the bound
 * and counts the overflow in last_cut_. A read error met with bytes already gathered is parked in
 * pending_error_ and returned by the following call.
 */
#include "platform/core/process/line_reader.hpp"

#include <algorithm>

namespace desk {

namespace {

// The length of `bytes` without a UTF-8 sequence left incomplete at its end, so that a cut line
// does not end in half a character.
std::size_t whole_characters(const std::string& bytes) {
    // Only the last four bytes are examined, the longest sequence. For bytes ending in a
    // three-byte lead and one continuation byte, back reaches 2 at the lead, 3 > 2, so the length
    // stops before the lead.
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(size, 4); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        std::size_t length = 1;
        if ((byte & 0xE0) == 0xC0)
            length = 2;
        else if ((byte & 0xF0) == 0xE0)
            length = 3;
        else if ((byte & 0xF8) == 0xF0)
            length = 4;
        return length > back ? size - back : size;
    }
    return size;
}

} // namespace

// The floor of 4 lets a four-byte character fit, and since at most 3 bytes are trimmed, a cut line
// is never empty.
LineReader::LineReader(Source source, std::size_t max_line)
    : source_(std::move(source)), max_line_(std::max<std::size_t>(max_line, 4)) {}

void LineReader::keep(std::string& line, const char* first, const char* last) {
    const auto count = static_cast<std::size_t>(last - first);
    if (last_cut_ == 0 && line.size() + count <= max_line_) {
        line.append(first, last);
        return;
    }
    // First overflow: fill to the bound, then also drop a character split at the cut. With a bound
    // of 8, a line of 6 and 4 new bytes (a letter, then a three-byte character), room is 2 and the
    // lead is trimmed, so last_cut_ = 4 − 2 + 1 = 3.
    if (last_cut_ == 0) {
        const std::size_t room = max_line_ - line.size();
        line.append(first, first + room);
        const std::size_t whole = whole_characters(line);
        last_cut_ = count - room + (line.size() - whole);
        line.resize(whole);
        return;
    }
    // Once cut, every further byte up to the line end is only counted.
    last_cut_ += count;
}

std::expected<std::string, std::string> LineReader::next_line() {
    // Reset first, so last_cut() describes only the line this call returns.
    last_cut_ = 0;
    if (pending_error_) {
        std::string error = std::move(*pending_error_);
        pending_error_.reset();
        return std::unexpected(std::move(error));
    }

    std::string line;
    for (;;) {
        if (begin_ == end_) {
            auto read = source_(std::span<char>(buffer_));
            if (!read) {
                if (line.empty() && last_cut_ == 0)
                    return std::unexpected(std::move(read.error()));
                pending_error_ = std::move(read.error());
                return line;
            }
            if (*read == 0)
                return line;
            begin_ = 0;
            end_ = *read;
        }

        const char* first = buffer_.data() + begin_;
        const char* last = buffer_.data() + end_;
        const char* cut = std::find(first, last, '\n');
        // A carriage return ends a line only when no line feed is among the bytes at hand.
        // "a\rb\n" in one read is one line, while "a\r" read before its "\n" gives "a\r", then
        // "\n".
        if (cut == last)
            cut = std::find(first, last, '\r');
        if (cut != last) {
            keep(line, first, cut + 1);
            begin_ += static_cast<std::size_t>(cut + 1 - first);
            return line;
        }
        keep(line, first, last);
        begin_ = end_;
    }
}

} // namespace desk
