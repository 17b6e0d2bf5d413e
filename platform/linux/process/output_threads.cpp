#include "platform/linux/process/output_threads.hpp"

#include "platform/core/process/line_reader.hpp"
#include "platform/core/process/os_error.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

namespace desk::posix {

namespace {

// Reads from a child's pipe until its end, or, once the child has ended, until what the pipe held
// at that moment is read. Nothing but this reader takes bytes from the pipe, so those bytes are
// there to be read and no read after the end signal waits.
class PipeSource {
  public:
    PipeSource(int pipe, int ended) : pipe_(pipe), ended_(ended) {}

    std::expected<std::size_t, std::string> operator()(std::span<char> into) {
        for (;;) {
            if (left_) {
                if (*left_ == 0)
                    return 0;
                auto count = read(into.first(std::min(into.size(), *left_)));
                if (count)
                    *left_ = *count == 0 ? 0 : *left_ - *count;
                return count;
            }
            pollfd watched[2] = {{.fd = pipe_, .events = POLLIN, .revents = 0},
                                 {.fd = ended_, .events = POLLIN, .revents = 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return std::unexpected(process::last_os_error_text());
            }
            // The end is looked at first, so that a helper that never stops writing cannot hide
            // it: the bytes counted then include every one the child wrote.
            if (watched[1].revents != 0) {
                int held = 0;
                if (::ioctl(pipe_, FIONREAD, &held) != 0)
                    return std::unexpected(process::last_os_error_text());
                left_ = static_cast<std::size_t>(std::max(held, 0));
                continue;
            }
            if (watched[0].revents != 0)
                return read(into);
        }
    }

  private:
    std::expected<std::size_t, std::string> read(std::span<char> into) const {
        for (;;) {
            const ssize_t count = ::read(pipe_, into.data(), into.size());
            if (count >= 0)
                return static_cast<std::size_t>(count);
            if (errno == EINTR)
                continue;
            if (errno == EPIPE)
                return 0;
            return std::unexpected(process::last_os_error_text());
        }
    }

    int pipe_;
    int ended_;
    std::optional<std::size_t> left_; // set once the child has ended
};

} // namespace

std::expected<UniqueFd, std::string> make_end_signal() {
    UniqueFd signal(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!signal)
        return std::unexpected(process::last_os_error_text());
    return signal;
}

void read_lines(UniqueFd pipe, int ended, Stream stream, ChildEventSender sender,
                std::shared_ptr<PipeDrain> drain) {
    LineReader reader(PipeSource(pipe.get(), ended));
    for (;;) {
        auto line = reader.next_line();
        if (!line) {
            sender.send(ChildError{std::move(line.error())});
            return;
        }
        if (line->empty()) {
            // Closing the pipe here would end a helper still writing to it (SIGPIPE).
            drain->take(std::move(pipe));
            return;
        }
        // A line nobody receives any more is dropped; the pipe is still drained so that the
        // child never blocks on a full pipe.
        if (stream == Stream::Output)
            sender.send(StdoutLine{std::move(*line), reader.last_cut()});
        else
            sender.send(StderrLine{std::move(*line), reader.last_cut()});
    }
}

void Waiter::finish_reading() {
    // The signal is never taken back: both readers see it, however late they look.
    const std::uint64_t one = 1;
    while (::write(ended.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    if (output_reader.joinable())
        output_reader.join();
    if (error_reader.joinable())
        error_reader.join();
}

void Waiter::run() {
    auto end = record->wait_for_end();
    // The end is reported after the last line the process wrote on either stream.
    finish_reading();
    if (end)
        sender.send(*end);
    else
        sender.send(ChildError{std::move(end.error())});
}

} // namespace desk::posix
