/*
 * Maps errno values to the registry's failure codes and does the registry's file work on Linux. It
 * checks or creates a key's folder against the access asked for, and reads a stored file through a
 * bounded regular-file read. It replaces a stored file by writing a temporary file beside it,
 * flushing it and renaming it over the target.
 */
#include "platform/linux/registry/stored_file.hpp"

#include "platform/core/io/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace desk::registry {
namespace {

Error last_error() {
    return error_from_errno(errno);
}

} // namespace

Error error_from_errno(int error_number) {
    // Any error number not listed falls to the general failure code; EBADF, for one, gives
    // win32_error(31).
    switch (error_number) {
    case ENOENT:
    case ENOTDIR:
        return NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
        return Error{win32_error(112)}; // ERROR_DISK_FULL
    case EIO:
        return Error{win32_error(1117)}; // ERROR_IO_DEVICE
    default:
        return Error{win32_error(31)}; // ERROR_GEN_FAILURE
    }
}

Result<void> open_folder(const std::filesystem::path& dir, Access access, Disposition disposition) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        // Only a missing folder may be created, and only when the disposition allows it; any other
        // stat failure is returned as it is.
        if (errno != ENOENT || disposition == Disposition::OpenExisting)
            return std::unexpected(last_error());
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        // create_directories reports through `ec`, not errno, so its value is mapped directly.
        if (ec)
            return std::unexpected(error_from_errno(ec.value()));
    } else if (!S_ISDIR(st.st_mode)) {
        return std::unexpected(NOT_FOUND);
    }
    // Read and search rights are checked for every access; write is added only when all bits of
    // KEY_WRITE are asked for.
    int mode = R_OK | X_OK;
    if ((access & KEY_WRITE) == KEY_WRITE)
        mode |= W_OK;
    if (::access(dir.c_str(), mode) != 0)
        return std::unexpected(last_error());
    return {};
}

Result<std::string> read_stored_file(const std::filesystem::path& path, std::size_t limit) {
    auto bytes = io::read_regular_file(path, limit);
    // Only failures of kind System carry an errno to map; every other failure becomes CORRUPT.
    if (!bytes)
        return std::unexpected(bytes.error().kind == io::ReadFailure::Kind::System
                                   ? error_from_errno(bytes.error().error_number)
                                   : CORRUPT);
    return std::string(bytes->begin(), bytes->end());
}

Result<void> replace_stored_file(const std::filesystem::path& path, std::string_view contents) {
    static std::atomic<unsigned> counter{0};
    // The process id and a per-process counter keep concurrent writers' temporary names apart. The
    // parent folder keeps the rename on one file system.
    const std::filesystem::path temp =
        path.parent_path() /
        (".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(last_error());
    auto abandon = [&](Error e) {
        ::unlink(temp.c_str());
        return std::unexpected(e);
    };
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const Error e = last_error();
            ::close(fd);
            return abandon(e);
        }
        written += std::size_t(n);
    }
    // The new contents must reach the disk before the name points at them.
    if (::fsync(fd) != 0) {
        const Error e = last_error();
        ::close(fd);
        return abandon(e);
    }
    if (::close(fd) != 0)
        return abandon(last_error());
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return abandon(last_error());
    return {};
}

} // namespace desk::registry
