#include "platform/linux/single_instance/socket_receiver.hpp"

#include "platform/core/process/os_error.hpp"
#include "platform/linux/single_instance/unix_socket.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace desk::single_instance {

namespace {

// What one connection is given to read at a turn, so that a large frame arriving does not
// hold up the others.
constexpr std::size_t READ_CHUNK = 16 * 1024;
// How many waiting connections are taken at a turn before the open ones are read again.
constexpr int ACCEPTS_PER_TURN = 64;
// How long taking connections pauses when the process is out of descriptors or memory and has
// no connection of its own to give up, so that the thread does not spin.
constexpr int ACCEPT_PAUSE_MS = 100;

// The receiver's share of the process's descriptors: a quarter of its limit, and never less
// than a few, so that a flood of peers leaves the window, the engine and the log what they need.
std::size_t descriptor_share(std::size_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return wanted;
    // Never more than wanted, even when fewer than the few are wanted.
    return std::min(wanted, std::max<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 4, 8));
}

bool out_of_descriptors(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

std::expected<std::unique_ptr<SocketReceiver>, std::string>
SocketReceiver::open(const std::filesystem::path& path, LaunchSink sink, Limits limits) {
    auto address = SocketAddress::of(path);
    if (!address)
        return std::unexpected(address.error());

    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode))
            return std::unexpected(path.string() + " exists and is not a socket");
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return std::unexpected("cannot remove the old " + path.string() + ": " +
                                   process::last_os_error_text());
    }

    posix::UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listening)
        return std::unexpected("cannot make a socket: " + process::last_os_error_text());
    if (::bind(listening.get(), address->get(), address->size()) != 0)
        return std::unexpected("cannot bind " + path.string() + ": " +
                               process::last_os_error_text());
    struct stat bound {};
    if (::chmod(path.c_str(), 0600) != 0 || ::stat(path.c_str(), &bound) != 0 ||
        ::listen(listening.get(), SOMAXCONN) != 0) {
        auto error = process::last_os_error_text();
        ::unlink(path.c_str());
        return std::unexpected("cannot listen at " + path.string() + ": " + error);
    }
    posix::UniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop) {
        auto error = process::last_os_error_text();
        ::unlink(path.c_str());
        return std::unexpected("cannot make the receiver's stop signal: " + error);
    }
    limits.connections = descriptor_share(std::max<std::size_t>(limits.connections, 1));
    return std::make_unique<SocketReceiver>(
        Listening{path, std::move(listening), std::move(stop), bound.st_dev, bound.st_ino},
        std::move(sink), limits);
}

SocketReceiver::SocketReceiver(Listening listening, LaunchSink sink, Limits limits)
    : listening_(std::move(listening)), sink_(std::move(sink)), limits_(limits),
      thread_([this] { run(); }) {}

SocketReceiver::~SocketReceiver() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(listening_.stop.get(), &one, sizeof(one));
    thread_.join();
    connections_.clear();
    const auto& path = listening_.path;
    struct stat current {};
    if (::lstat(path.c_str(), &current) == 0 && current.st_dev == listening_.device &&
        current.st_ino == listening_.inode)
        ::unlink(path.c_str());
}

void SocketReceiver::run() {
    std::vector<pollfd> watched;
    std::vector<Connections::iterator> watching;
    for (;;) {
        // Connections are kept oldest first and all get the same time, so the first one's
        // deadline is the next to come.
        const auto now = std::chrono::steady_clock::now();
        while (!connections_.empty() && connections_.front().deadline <= now)
            drop(connections_.begin());
        int timeout = -1;
        if (!connections_.empty())
            timeout = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(connections_.front().deadline - now)
                    .count());

        watched.assign({{listening_.socket.get(), POLLIN, 0}, {listening_.stop.get(), POLLIN, 0}});
        watching.clear();
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            watched.push_back({it->socket.get(), POLLIN, 0});
            watching.push_back(it);
        }
        if (::poll(watched.data(), watched.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents != 0)
            return;
        for (std::size_t n = 0; n < watching.size(); ++n) {
            if (watched[n + 2].revents != 0 && read_from(*watching[n]))
                drop(watching[n]);
        }
        if (watched[0].revents != 0 && !accept_waiting())
            return;
    }
}

bool SocketReceiver::accept_waiting() {
    for (int taken = 0; taken < ACCEPTS_PER_TURN; ++taken) {
        posix::UniqueFd socket(
            ::accept4(listening_.socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (socket) {
            admit(std::move(socket));
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (!out_of_descriptors(errno))
            return true; // nothing more waiting
        if (!connections_.empty()) {
            // The descriptor of the connection that has stalled longest goes to the newcomer.
            drop(connections_.begin());
            continue;
        }
        pollfd stop{listening_.stop.get(), POLLIN, 0};
        return ::poll(&stop, 1, ACCEPT_PAUSE_MS) == 0;
    }
    return true;
}

void SocketReceiver::admit(posix::UniqueFd socket) {
    // Only this user's own processes may hand over a launch; nobody else takes a place.
    if (!peer_is_same_user(socket.get()))
        return;
    if (connections_.size() >= limits_.connections)
        drop(connections_.begin());
    connections_.push_back(
        Connection{std::move(socket), {}, std::chrono::steady_clock::now() + limits_.frame, 0});
}

bool SocketReceiver::read_from(Connection& connection) {
    std::array<char, READ_CHUNK> buffer;
    const auto chunk = std::min(connection.reader.wanted(), buffer.size());
    ssize_t got;
    do {
        got = ::recv(connection.socket.get(), buffer.data(), chunk, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno != EAGAIN && errno != EWOULDBLOCK;
    if (got == 0)
        return true; // closed before its frame was whole: nothing is delivered
    const auto bytes = static_cast<std::size_t>(got);
    connection.reader.feed(std::string_view(buffer.data(), bytes));
    connection.buffered += bytes;
    buffered_ += bytes;
    if (connection.reader.wanted() == 0) {
        answer(connection);
        return true;
    }
    // Past the budget, the oldest other connections give up what they hold.
    while (buffered_ > limits_.buffered && &connections_.front() != &connection)
        drop(connections_.begin());
    return false;
}

void SocketReceiver::answer(Connection& connection) const {
    auto outcome = *connection.reader.outcome();
    if (outcome.launch && !sink_(std::move(*outcome.launch)))
        return; // launches are no longer taken: the sender gets no answer
    // The word is the first thing ever written to this socket, so its buffer has room for it;
    // a sender that has gone gets nothing, and nothing waits for it.
    const auto word = encode_result(outcome.answer);
    [[maybe_unused]] auto sent =
        ::send(connection.socket.get(), word.data(), word.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void SocketReceiver::drop(Connections::iterator connection) {
    buffered_ -= connection->buffered;
    connections_.erase(connection);
}

} // namespace desk::single_instance
