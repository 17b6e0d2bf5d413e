/*
 * Owns descriptors and makes pipes whose two ends close on exec and never take the numbers 0 to 2.
 */
#include "platform/linux/process/unique_fd.hpp"

#include "platform/core/process/os_error.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace desk::posix {

void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

namespace {

// A host started with a closed standard stream hands out 0, 1 or 2 for new files.
std::expected<UniqueFd, std::string> above_standard_streams(UniqueFd fd) {
    if (fd.get() > 2)
        return fd;
    // The duplicate takes the lowest free number of 3 or more and keeps close-on-exec. The low
    // original closes when `fd` is destroyed. For example, if a host with stdin closed gets the
    // ends 0 and 3, the read end moves to 4.
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0)
        return std::unexpected(process::last_os_error_text());
    return UniqueFd(moved);
}

} // namespace

std::expected<Pipe, std::string> make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::unexpected(process::last_os_error_text());
    // Both ends are moved before either is checked, so a failure still closes the other end on
    // return.
    auto read = above_standard_streams(UniqueFd(ends[0]));
    auto write = above_standard_streams(UniqueFd(ends[1]));
    if (!read)
        return std::unexpected(read.error());
    if (!write)
        return std::unexpected(write.error());
    return Pipe{std::move(*read), std::move(*write)};
}

} // namespace desk::posix
