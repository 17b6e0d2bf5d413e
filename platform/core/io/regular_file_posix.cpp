#include "platform/core/io/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace desk::io {

namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

std::unexpected<ReadFailure> failure(ReadFailure::Kind kind, int error_number = 0) {
    return std::unexpected(ReadFailure{kind, error_number});
}

} // namespace

std::expected<std::vector<std::uint8_t>, ReadFailure>
read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    // Opening a device node or a FIFO for reading can act on it (a FIFO's writer goes on, a
    // device starts up), so the path is only looked up at first, and opened for reading once
    // it is known to be a regular file. The reading descriptor is opened through the looked-up
    // one, so the path cannot be swapped for something else in between.
    Descriptor found(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (found.get() < 0)
        return failure(ReadFailure::Kind::System, errno);
    struct stat status {};
    if (::fstat(found.get(), &status) != 0)
        return failure(ReadFailure::Kind::System, errno);
    if (!S_ISREG(status.st_mode))
        return failure(ReadFailure::Kind::NotRegular);
    const std::string reopen = "/proc/self/fd/" + std::to_string(found.get());
    Descriptor file(::open(reopen.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return failure(ReadFailure::Kind::System, errno);
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > limit)
        return failure(ReadFailure::Kind::TooLarge);

    // The file may grow while it is read: one byte past the limit is enough to tell.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > limit)
                return failure(ReadFailure::Kind::TooLarge);
            bytes.resize(std::min(limit + 1, bytes.size() + 64 * 1024));
        }
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failure(ReadFailure::Kind::System, errno);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > limit)
        return failure(ReadFailure::Kind::TooLarge);
    bytes.resize(filled);
    return bytes;
}

} // namespace desk::io
