#include "platform/linux/process/output_threads.hpp"

#include "platform/core/process/line_reader.hpp"
#include "platform/core/process/os_error.hpp"

#include <unistd.h>

#include <cerrno>

namespace desk::posix {

void read_lines(UniqueFd pipe, Stream stream, ChildEventSender sender) {
    LineReader reader(
        [fd = pipe.get()](std::span<char> into) -> std::expected<std::size_t, std::string> {
            for (;;) {
                const ssize_t count = ::read(fd, into.data(), into.size());
                if (count >= 0)
                    return static_cast<std::size_t>(count);
                if (errno == EINTR)
                    continue;
                if (errno == EPIPE)
                    return 0;
                return std::unexpected(process::last_os_error_text());
            }
        });
    for (;;) {
        auto line = reader.next_line();
        if (!line) {
            sender.send(ChildError{std::move(line.error())});
            return;
        }
        if (line->empty())
            return;
        // A line nobody receives any more is dropped; the pipe is still drained so that the
        // child never blocks on a full pipe.
        if (stream == Stream::Output)
            sender.send(StdoutLine{std::move(*line), reader.last_cut()});
        else
            sender.send(StderrLine{std::move(*line), reader.last_cut()});
    }
}

void Waiter::run() {
    auto end = record->wait_for_end();
    // The end is reported after the last line of both streams.
    output_reader.join();
    error_reader.join();
    if (end)
        sender.send(*end);
    else
        sender.send(ChildError{std::move(end.error())});
}

} // namespace desk::posix
