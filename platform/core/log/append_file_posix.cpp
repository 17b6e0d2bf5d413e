// The append-only log file on POSIX systems.
#include "platform/core/log/append_file.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace desk::log {

std::string os_error_text(std::string_view what, const std::filesystem::path& path, int code) {
    return fmt::format("{} {}: {} (os error {})", what, path.string(),
                       std::system_category().message(code), code);
}

namespace {

// Each open file holds a shared record lock on one byte far beyond any log's end, for as long as
// it stays open: a record lock belongs to the open file, and none of them stops a write, a read
// or another such lock, so it only tells who else has the file open. Record locks and the file's
// exclusive lock (flock) do not meet.
constexpr off_t presence_byte = off_t{1} << 62;

struct flock presence_lock(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = presence_byte;
    lock.l_len = 1;
    return lock;
}

std::unexpected<AppendFile::OpenError> open_error(AppendFile::OpenError::Kind kind,
                                                  std::string text) {
    return std::unexpected(AppendFile::OpenError{kind, std::move(text)});
}

std::unexpected<AppendFile::OpenError> not_regular(const std::filesystem::path& path) {
    return open_error(AppendFile::OpenError::Kind::NotRegular,
                      fmt::format("cannot use {}: not a regular file", path.string()));
}

std::chrono::system_clock::time_point change_time(const struct stat& status) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(status.st_ctim.tv_sec) +
            std::chrono::nanoseconds(status.st_ctim.tv_nsec)));
}

} // namespace

std::expected<AppendFile, AppendFile::OpenError> AppendFile::open(const std::filesystem::path& path,
                                                                  Missing missing) {
    using Kind = OpenError::Kind;
    // What stands at the name is looked at before it is opened, so that a device is never opened
    // at all; what was opened is checked again, as the name may change in between. A pipe
    // nobody reads would take a few pages and then hold up every write for good, so it, and
    // anything else but a regular file, is a name the log cannot use. A symbolic link is not
    // followed: the log writes only where its name lies.
    struct stat found {};
    if (::lstat(path.c_str(), &found) == 0) {
        if (S_ISDIR(found.st_mode))
            return open_error(Kind::Failed, os_error_text("cannot open", path, EISDIR));
        if (!S_ISREG(found.st_mode))
            return not_regular(path);
    }
    // O_APPEND keeps every write at the end even when another process appends too. Read access
    // is only for the presence lock, which a file that may not be read goes without.
    // O_NONBLOCK keeps an open from waiting on whatever may have taken the name meanwhile.
    const int creating = missing == Missing::Create ? O_CREAT : 0;
    const int flags = O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | creating;
    int fd = ::open(path.c_str(), O_RDWR | flags, 0666);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.c_str(), O_WRONLY | flags, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP || error == ENXIO)
            return not_regular(path); // a symbolic link, or a pipe with no reader
        return open_error(error == ENOENT && !creating ? Kind::Missing : Kind::Failed,
                          os_error_text("cannot open", path, error));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return open_error(Kind::Failed, os_error_text("cannot measure", path, error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return S_ISDIR(status.st_mode)
                   ? open_error(Kind::Failed, os_error_text("cannot open", path, EISDIR))
                   : not_regular(path);
    }
    ::fcntl(fd, F_SETFL, O_APPEND); // a regular file never waits; blocking writes stay simple
    auto present = presence_lock(F_RDLCK);
    [[maybe_unused]] const int ignored = ::fcntl(fd, F_OFD_SETLK, &present);
    return AppendFile(fd, path, static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino));
}

AppendFile::AppendFile(int fd, std::filesystem::path path, std::uint64_t device,
                       std::uint64_t inode) noexcept
    : fd_(fd), path_(std::move(path)), device_(device), inode_(inode) {}

AppendFile::AppendFile(AppendFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), device_(other.device_),
      inode_(other.inode_) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

AppendFile::~AppendFile() {
    close();
}

bool AppendFile::is_open() const noexcept {
    return fd_ >= 0;
}

void AppendFile::close() noexcept {
    // The descriptor is released even when close reports an error; retrying could close
    // a descriptor another thread has just been given.
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

std::expected<std::uint64_t, std::string> AppendFile::size() const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        return std::unexpected(os_error_text("cannot measure", path_, errno));
    return static_cast<std::uint64_t>(status.st_size);
}

std::expected<AppendFile::Status, std::string> AppendFile::status() const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        return std::unexpected(os_error_text("cannot measure", path_, errno));
    return Status{static_cast<std::uint64_t>(status.st_size),
                  static_cast<std::uint64_t>(status.st_nlink), change_time(status)};
}

std::expected<AppendFile::Sight, std::string> AppendFile::look() const {
    struct stat named {};
    if (::lstat(path_.c_str(), &named) == 0 && static_cast<std::uint64_t>(named.st_dev) == device_ &&
        static_cast<std::uint64_t>(named.st_ino) == inode_)
        return Sight{true,
                     Status{static_cast<std::uint64_t>(named.st_size),
                            static_cast<std::uint64_t>(named.st_nlink), change_time(named)}};
    auto status = this->status();
    if (!status)
        return std::unexpected(std::move(status.error()));
    return Sight{false, *status};
}

std::expected<bool, std::string> AppendFile::is_named(const std::filesystem::path& name) const {
    struct stat named {};
    if (::lstat(name.c_str(), &named) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        return std::unexpected(os_error_text("cannot find", name, errno));
    }
    return static_cast<std::uint64_t>(named.st_dev) == device_ &&
           static_cast<std::uint64_t>(named.st_ino) == inode_;
}

bool AppendFile::others_present() const noexcept {
    // The lock this file holds itself never stands in the way of its own test.
    auto probe = presence_lock(F_WRLCK);
    return ::fcntl(fd_, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

bool AppendFile::try_lock() noexcept {
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void AppendFile::unlock() noexcept {
    if (fd_ >= 0)
        ::flock(fd_, LOCK_UN);
}

std::expected<void, AppendFile::WriteError> AppendFile::write_all(std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(
                WriteError{written, os_error_text("cannot write", path_, errno)});
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

std::uint64_t AppendFile::end_of_last_write() const noexcept {
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

bool AppendFile::take_back(std::uint64_t size, std::uint64_t bytes) {
    struct stat status {};
    if (bytes > size || ::fstat(fd_, &status) != 0 ||
        static_cast<std::uint64_t>(status.st_size) != size)
        return false;
    return ::ftruncate(fd_, static_cast<off_t>(size - bytes)) == 0;
}

std::expected<void, std::string> add_name(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
    if (::link(from.c_str(), to.c_str()) != 0)
        return std::unexpected(os_error_text("cannot name", to, errno));
    return {};
}

std::expected<void, std::string> remove_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(os_error_text("cannot delete", path, errno));
    return {};
}

std::expected<void, std::string> create_directory_with_parents(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        return std::unexpected(os_error_text("cannot create the directory", path, error.value()));
    return {};
}

} // namespace desk::log
