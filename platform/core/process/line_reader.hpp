// Cuts a byte stream into lines the way a child's output is reported: a line ends at the first
// line feed among the bytes at hand, or, when there is none, at the first carriage return; the
// end is kept with the line. What is pending when the stream ends is the last line.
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

    explicit LineReader(Source source);

    // The next line with its end; an empty string once the stream has ended. After a failed
    // read the bytes already gathered come first as a line of their own, then the error.
    std::expected<std::string, std::string> next_line();

  private:
    Source source_;
    std::array<char, buffer_size> buffer_{};
    std::size_t begin_ = 0; // unread bytes are [begin_, end_)
    std::size_t end_ = 0;
    std::optional<std::string> pending_error_;
};

} // namespace desk
