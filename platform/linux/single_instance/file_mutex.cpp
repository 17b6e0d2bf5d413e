#include "platform/linux/single_instance/file_mutex.hpp"

#include "platform/core/process/os_error.hpp"
#include "platform/linux/process/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace desk::single_instance {

namespace {

class FileMutex final : public Held {
  public:
    FileMutex(posix::UniqueFd fd, bool locked) : fd_(std::move(fd)), locked_(locked) {}
    // The file itself stays: removing it would let a launch that opened it just before lock a
    // file nobody else can find any more.
    ~FileMutex() override {
        if (locked_)
            ::flock(fd_.get(), LOCK_UN);
    }

  private:
    posix::UniqueFd fd_;
    bool locked_;
};

} // namespace

Claim claim_file_mutex(const std::filesystem::path& path) {
    posix::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        const int error = errno;
        fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        struct stat info {};
        if (fd && (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)))
            fd.reset();
        errno = error;
    }
    if (!fd)
        return Claim{ClaimState::Failed, nullptr,
                     "cannot open " + path.string() + ": " + process::last_os_error_text()};
    int locked;
    do {
        locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0)
        return Claim{ClaimState::Created, std::make_unique<FileMutex>(std::move(fd), true), {}};
    if (errno == EWOULDBLOCK)
        return Claim{
            ClaimState::AlreadyExists, std::make_unique<FileMutex>(std::move(fd), false), {}};
    return Claim{ClaimState::Failed, nullptr,
                 "cannot lock " + path.string() + ": " + process::last_os_error_text()};
}

bool file_mutex_is_held(const std::filesystem::path& path) {
    posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return false;
    // A shared lock is enough to tell: it is refused only while someone holds the guard.
    int locked;
    do {
        locked = ::flock(fd.get(), LOCK_SH | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked != 0 && errno == EWOULDBLOCK;
}

} // namespace desk::single_instance
