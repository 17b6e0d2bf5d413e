#include "platform/linux/single_instance/unix_socket.hpp"

#include "platform/core/process/os_error.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace desk::single_instance {

namespace {

enum class Wait { Ready, TimedOut, Stopped };

std::expected<Wait, std::string> wait_for(int fd, short events, SteadyClock::time_point deadline,
                                          int stop) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0)
            return Wait::TimedOut;
        pollfd watched[2] = {{fd, events, 0}, {stop, POLLIN, 0}};
        const int count = ::poll(watched, stop >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(process::last_os_error_text());
        }
        if (stop >= 0 && watched[1].revents != 0)
            return Wait::Stopped;
        if (watched[0].revents != 0)
            return Wait::Ready;
    }
}

std::string why_not(Wait wait) {
    return wait == Wait::Stopped ? "stopped" : "timed out";
}

} // namespace

std::expected<SocketAddress, std::string> SocketAddress::of(const std::filesystem::path& path) {
    SocketAddress result;
    result.address_.sun_family = AF_UNIX;
    auto fits = [&](const std::string& text) {
        if (text.size() >= sizeof(result.address_.sun_path))
            return false;
        std::memcpy(result.address_.sun_path, text.c_str(), text.size() + 1);
        return true;
    };
    if (fits(path.native()))
        return result;

    // The descriptor only serves to find the folder, just as the path would.
    const auto folder = path.parent_path();
    result.folder_.reset(
        ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!result.folder_)
        return std::unexpected("cannot open " + folder.string() +
                               " for its socket: " + process::last_os_error_text());
    if (!fits("/proc/self/fd/" + std::to_string(result.folder_.get()) + "/" +
              path.filename().string()))
        return std::unexpected("the socket name " + path.filename().string() + " is too long");
    return result;
}

bool peer_is_same_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials))
        return false;
    return credentials.uid == ::geteuid();
}

void set_non_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes,
                                           SteadyClock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return std::unexpected(process::last_os_error_text());
        auto wait = wait_for(fd, POLLOUT, deadline, -1);
        if (!wait)
            return std::unexpected(wait.error());
        if (*wait != Wait::Ready)
            return std::unexpected(why_not(*wait));
    }
    return {};
}

std::expected<std::size_t, std::string> read_some(int fd, std::span<char> buffer,
                                                  SteadyClock::time_point deadline, int stop) {
    for (;;) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return std::unexpected(process::last_os_error_text());
        auto wait = wait_for(fd, POLLIN, deadline, stop);
        if (!wait)
            return std::unexpected(wait.error());
        if (*wait != Wait::Ready)
            return std::unexpected(why_not(*wait));
    }
}

} // namespace desk::single_instance
