#include "platform/core/process/line_reader.hpp"

#include <algorithm>

namespace desk {

LineReader::LineReader(Source source) : source_(std::move(source)) {}

std::expected<std::string, std::string> LineReader::next_line() {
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
                if (line.empty())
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
        if (cut == last)
            cut = std::find(first, last, '\r');
        if (cut != last) {
            line.append(first, cut + 1);
            begin_ += static_cast<std::size_t>(cut + 1 - first);
            return line;
        }
        line.append(first, last);
        begin_ = end_;
    }
}

} // namespace desk
