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

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof(address.sun_path))
        return std::unexpected("the socket path " + text + " is too long");
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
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
