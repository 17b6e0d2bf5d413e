#include "platform/linux/single_instance/socket_sender.hpp"

#include "platform/core/process/os_error.hpp"
#include "platform/linux/process/unique_fd.hpp"
#include "platform/linux/single_instance/unix_socket.hpp"

#include <array>
#include <cerrno>
#include <sys/socket.h>
#include <thread>

namespace desk::single_instance {

namespace {

// How often a connection is tried again while the receiver's queue of waiting connections is
// full; the socket gives no way to wait for room in it.
constexpr std::chrono::milliseconds RETRY_PAUSE{20};

enum class Connect { Connected, Busy, Absent };

Connect connect_to(const SocketAddress& address, posix::UniqueFd& socket) {
    socket.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket)
        return Connect::Absent;
    int result;
    do {
        result = ::connect(socket.get(), address.get(), address.size());
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return Connect::Connected;
    // A non-blocking connection to a Unix socket fails with EAGAIN, instead of waiting, while
    // the listener's queue is full: the receiver is there but busy.
    if (errno == EAGAIN)
        return Connect::Busy;
    return Connect::Absent;
}

class SocketRecipient final : public Receiver {
  public:
    SocketRecipient(SocketAddress address, posix::UniqueFd socket)
        : address_(std::move(address)), socket_(std::move(socket)) {}

    std::expected<ResultWord, std::string> send(std::string_view frame,
                                                std::chrono::milliseconds limit) override {
        const auto deadline = SteadyClock::now() + limit;
        while (!socket_) {
            if (SteadyClock::now() >= deadline)
                return std::unexpected(std::string("timed out"));
            std::this_thread::sleep_for(RETRY_PAUSE);
            switch (connect_to(address_, socket_)) {
            case Connect::Connected:
                if (!peer_is_same_user(socket_.get()))
                    return std::unexpected(std::string("the receiver is another user's"));
                break;
            case Connect::Busy:
                socket_.reset();
                break;
            case Connect::Absent:
                return std::unexpected(std::string("the receiver has gone"));
            }
        }
        if (auto written = write_all(socket_.get(), frame, deadline); !written)
            return std::unexpected(written.error());
        std::array<char, RESULT_WORD_SIZE> answer{};
        std::size_t read = 0;
        while (read < answer.size()) {
            auto got = read_some(socket_.get(), std::span(answer).subspan(read), deadline);
            if (!got)
                return std::unexpected(got.error());
            if (*got == 0)
                return std::unexpected(std::string("the receiver closed without an answer"));
            read += *got;
        }
        return decode_result(answer);
    }

  private:
    SocketAddress address_;
    posix::UniqueFd socket_;
};

} // namespace

std::unique_ptr<Receiver> find_socket_receiver(const std::filesystem::path& path) {
    auto address = SocketAddress::of(path);
    if (!address)
        return nullptr;
    posix::UniqueFd socket;
    switch (connect_to(*address, socket)) {
    case Connect::Absent:
        return nullptr;
    case Connect::Busy:
        // Found, but it cannot take the connection yet: the send tries again within its limit.
        return std::make_unique<SocketRecipient>(std::move(*address), posix::UniqueFd());
    case Connect::Connected:
        // A socket in a private directory could only be another user's by a mistake of
        // permissions; such a listener gets nothing, and this launch runs on its own.
        if (!peer_is_same_user(socket.get()))
            return nullptr;
        return std::make_unique<SocketRecipient>(std::move(*address), std::move(socket));
    }
    return nullptr;
}

} // namespace desk::single_instance
