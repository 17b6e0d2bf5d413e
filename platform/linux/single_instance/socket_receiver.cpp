#include "platform/linux/single_instance/socket_receiver.hpp"

#include "platform/core/process/os_error.hpp"
#include "platform/core/single_instance/frame.hpp"
#include "platform/linux/single_instance/unix_socket.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace desk::single_instance {

namespace {

// The answer goes to a sender that is waiting for it; one that no longer reads gets no more.
constexpr std::chrono::seconds ANSWER_LIMIT{1};
constexpr std::size_t READ_CHUNK = 16 * 1024;
// How long taking connections pauses when the process is out of descriptors or memory, so that
// a connection it cannot take yet does not keep the thread spinning.
constexpr int ACCEPT_PAUSE_MS = 100;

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
    posix::UniqueFd freed(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop || !freed) {
        auto error = process::last_os_error_text();
        ::unlink(path.c_str());
        return std::unexpected("cannot make the receiver's signals: " + error);
    }
    return std::make_unique<SocketReceiver>(Listening{path, std::move(listening), std::move(stop),
                                                      std::move(freed), bound.st_dev, bound.st_ino},
                                            std::move(sink), limits);
}

SocketReceiver::SocketReceiver(Listening listening, LaunchSink sink, Limits limits)
    : listening_(std::move(listening)), sink_(std::move(sink)), limits_(limits),
      thread_([this] { run(); }) {}

SocketReceiver::~SocketReceiver() {
    // The stop signal stays readable once written: every thread that waits sees it.
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(listening_.stop.get(), &one, sizeof(one));
    thread_.join();
    for (auto& connection : connections_)
        connection.thread.join();
    const auto& path = listening_.path;
    struct stat current {};
    if (::lstat(path.c_str(), &current) == 0 && current.st_dev == listening_.device &&
        current.st_ino == listening_.inode)
        ::unlink(path.c_str());
}

void SocketReceiver::run() {
    for (;;) {
        reap_finished();
        // At the cap the listening socket is not watched: later connections wait in its queue,
        // their senders none the wiser, until a connection ends and says so.
        const bool room = connections_.size() < limits_.connections;
        pollfd watched[3] = {{room ? listening_.socket.get() : -1, POLLIN, 0},
                             {listening_.stop.get(), POLLIN, 0},
                             {listening_.freed.get(), POLLIN, 0}};
        if (::poll(watched, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents != 0)
            return;
        if (watched[2].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto read = ::read(listening_.freed.get(), &count, sizeof(count));
        }
        if (watched[0].revents == 0)
            continue;
        posix::UniqueFd connection(
            ::accept4(listening_.socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (connection) {
            admit(std::move(connection));
        } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            pollfd stop{listening_.stop.get(), POLLIN, 0};
            ::poll(&stop, 1, ACCEPT_PAUSE_MS);
        }
    }
}

void SocketReceiver::admit(posix::UniqueFd connection) {
    // Only this user's own processes may hand over a launch; nobody else takes a place.
    if (!peer_is_same_user(connection.get()))
        return;
    auto& served = connections_.emplace_back();
    try {
        served.thread = std::thread([this, &served, fd = std::move(connection)]() mutable {
            serve(fd.get());
            fd.reset();
            served.finished.store(true, std::memory_order_release);
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(listening_.freed.get(), &one, sizeof(one));
        });
    } catch (const std::system_error&) {
        // No thread to be had: the connection is closed unserved.
        connections_.pop_back();
    }
}

void SocketReceiver::reap_finished() {
    std::erase_if(connections_, [](Connection& connection) {
        if (!connection.finished.load(std::memory_order_acquire))
            return false;
        connection.thread.join();
        return true;
    });
}

void SocketReceiver::serve(int connection) const {
    const auto deadline = SteadyClock::now() + limits_.frame;
    std::vector<char> buffer(READ_CHUNK);
    FrameReader reader;
    while (reader.wanted() > 0) {
        const auto chunk = std::min(reader.wanted(), buffer.size());
        auto got =
            read_some(connection, std::span(buffer.data(), chunk), deadline, listening_.stop.get());
        if (!got || *got == 0)
            return; // stalled, cut short or stopping: nothing is delivered
        reader.feed(std::string_view(buffer.data(), *got));
    }

    auto outcome = *reader.outcome();
    if (outcome.launch && !sink_(std::move(*outcome.launch)))
        return; // launches are no longer taken: the sender gets no answer
    const auto answer = encode_result(outcome.answer);
    (void)write_all(connection, std::string_view(answer.data(), answer.size()),
                    SteadyClock::now() + ANSWER_LIMIT);
}

} // namespace desk::single_instance
