// Cuts a byte stream into lines the way a child's output is reported: a line ends at the first
// line feed among the bytes at hand, or, when there is none, at the first carriage return; the
// end is kept with the line. What is pending when the stream ends is the last line.
// A line longer than the reader's bound is cut: its first bytes come with no line end, the rest
// of it is read and dropped, and last_cut() tells how many bytes were dropped, so that one line
// never holds more memory than the bound however long the child makes it.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace desk {

class LineReader {
  public:
    static constexpr std::size_t buffer_size = 8192;

    // One read from the stream into the span: the number of bytes read, 0 at the end of the
    // stream, or the error's text. Interrupted reads are the source's to repeat.
    using Source = std::function<std::expected<std::size_t, std::string>(std::span<char>)>;

    // The bound on the bytes one line may hold, its end included (at least 4, one character).
    static constexpr std::size_t default_max_line = 16 * 1024;

    explicit LineReader(Source source, std::size_t max_line = default_max_line);

    // The next line with its end; an empty string once the stream has ended. After a failed
    // read the bytes already gathered come first as a line of their own, then the error.
    std::expected<std::string, std::string> next_line();

    // How many bytes of the line last returned were dropped because it was over the bound; 0
    // for a whole line.
    std::size_t last_cut() const { return last_cut_; }

  private:
    // Moves the bytes [first, last) into `line` within the bound and counts what does not fit.
    void keep(std::string& line, const char* first, const char* last);

    Source source_;
    std::size_t max_line_;
    std::size_t last_cut_ = 0;
    std::array<char, buffer_size> buffer_{};
    std::size_t begin_ = 0; // unread bytes are [begin_, end_)
    std::size_t end_ = 0;
    std::optional<std::string> pending_error_;
};

} // namespace desk
