#include "platform/linux/process/pipe_drain.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace desk::posix {

struct PipeDrain::State {
    std::mutex mutex; // guards `incoming`, `stopping` and the start of the thread
    std::vector<UniqueFd> incoming;
    bool stopping = false;
    std::thread thread;
    UniqueFd epoll;
    UniqueFd wake;
    std::atomic<std::size_t> held{0};

    // The thread's own: only it reads, watches and closes the pipes it has taken, so that a
    // descriptor is never closed, and its number given to another file, while it is read.
    std::deque<UniqueFd> pipes;
    // A pipe holds 64 KiB unless its writer asked for more: one read usually empties it.
    std::array<char, 64 * 1024> buffer{};

    bool start();
    void run();
    void signal() const;
    // Takes what was handed over since the last wake; false once the drain stops.
    bool take_incoming();
    void watch(UniqueFd pipe);
    void drop(int fd);
    void read_from(int fd);
};

bool PipeDrain::State::start() {
    epoll.reset(::epoll_create1(EPOLL_CLOEXEC));
    wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    epoll_event woken{.events = EPOLLIN, .data = {.fd = wake.get()}};
    if (!epoll || !wake || ::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, wake.get(), &woken) != 0) {
        epoll.reset();
        wake.reset();
        return false;
    }
    try {
        thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        epoll.reset();
        wake.reset();
        return false;
    }
    return true;
}

void PipeDrain::State::signal() const {
    const std::uint64_t one = 1;
    while (::write(wake.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void PipeDrain::State::run() {
    std::array<epoll_event, 16> events{};
    for (;;) {
        const int count = ::epoll_wait(epoll.get(), events.data(), events.size(), -1);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            // Cannot happen with a valid epoll set; if it did, the pipes are closed rather than
            // held unread, and later ones are closed as they come.
            std::lock_guard lock(mutex);
            stopping = true;
            held.fetch_sub(pipes.size());
            pipes.clear();
            return;
        }
        bool woken = false;
        for (int i = 0; i < count; ++i) {
            if (events[i].data.fd == wake.get())
                woken = true;
            else
                read_from(events[i].data.fd);
        }
        // New pipes, and the closing of old ones past the bound, only once this round's events
        // are all handled: an event still to handle never names a descriptor closed meanwhile.
        if (woken && !take_incoming())
            return;
    }
}

bool PipeDrain::State::take_incoming() {
    std::uint64_t ignored = 0;
    while (::read(wake.get(), &ignored, sizeof ignored) < 0 && errno == EINTR) {
    }
    std::vector<UniqueFd> taken;
    {
        std::lock_guard lock(mutex);
        if (stopping)
            return false;
        taken.swap(incoming);
    }
    for (auto& pipe : taken)
        watch(std::move(pipe));
    return true;
}

void PipeDrain::State::watch(UniqueFd pipe) {
    if (pipes.size() >= max_pipes)
        drop(pipes.front().get());
    epoll_event readable{.events = EPOLLIN, .data = {.fd = pipe.get()}};
    const int flags = ::fcntl(pipe.get(), F_GETFL);
    if (flags < 0 || ::fcntl(pipe.get(), F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, pipe.get(), &readable) != 0) {
        held.fetch_sub(1);
        return; // closed here: its writers meet a closed pipe
    }
    pipes.push_back(std::move(pipe));
}

void PipeDrain::State::drop(int fd) {
    const auto found =
        std::ranges::find_if(pipes, [fd](const UniqueFd& pipe) { return pipe.get() == fd; });
    if (found == pipes.end())
        return;
    ::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, fd, nullptr);
    held.fetch_sub(1);
    pipes.erase(found);
}

void PipeDrain::State::read_from(int fd) {
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count > 0 || (count < 0 && (errno == EAGAIN || errno == EINTR)))
        return; // dropped, or nothing yet
    drop(fd);   // every writer has closed its end, or the pipe failed
}

PipeDrain::PipeDrain() : state_(std::make_unique<State>()) {}

PipeDrain::~PipeDrain() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    if (state_->thread.joinable()) {
        state_->signal();
        state_->thread.join();
    }
}

void PipeDrain::take(UniqueFd pipe) {
    pollfd watched{.fd = pipe.get(), .events = POLLIN, .revents = 0};
    if (::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) == 0)
        return; // no writer left and nothing to read: closed here
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping || (!state_->thread.joinable() && !state_->start()))
            return; // without the drain's thread the pipe is closed, as it was always
        state_->held.fetch_add(1);
        state_->incoming.push_back(std::move(pipe));
    }
    state_->signal();
}

std::size_t PipeDrain::held() const {
    return state_->held.load();
}

} // namespace desk::posix
