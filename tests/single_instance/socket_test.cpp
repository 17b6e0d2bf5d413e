// The receiver socket and the sender with real sockets: a delivered launch and its answer,
// frames that must not reach the sink, peers that stall or crowd in past the places there are
// or past the bytes kept for unfinished frames,
// the sender's limit, stale and foreign files at the socket's path, and the check of the peer's
// user.
#include "platform/linux/process/unique_fd.hpp"
#include "platform/linux/single_instance/socket_receiver.hpp"
#include "platform/linux/single_instance/socket_sender.hpp"
#include "platform/linux/single_instance/unix_socket.hpp"
#include "tests/single_instance/support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace desk::single_instance;
using namespace std::chrono_literals;
using namespace std::string_literals;
using single_instance_test::become_nobody;
using single_instance_test::TempDir;
using single_instance_test::WaitingChild;

// A sink that records what reaches it; `hold` keeps it from returning until released, as a
// frozen main thread would.
class Sink {
  public:
    LaunchSink sink() {
        return [this](SecondLaunch launch) {
            std::unique_lock lock(mutex_);
            launches_.push_back(std::move(launch));
            changed_.notify_all();
            changed_.wait(lock, [&] { return !hold_ || closed_; });
            return !closed_;
        };
    }
    void hold() {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    // Launches are no longer taken: a held delivery returns false.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    std::vector<SecondLaunch> launches() const {
        std::lock_guard lock(mutex_);
        return launches_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool hold_ = false;
    bool closed_ = false;
    std::vector<SecondLaunch> launches_;
};

struct Rig {
    TempDir dir;
    std::filesystem::path path = dir.path() / "app-sic+app-siw";
    Sink sink;

    std::unique_ptr<SocketReceiver> open(ReceiverLimits limits = {}) {
        auto receiver = SocketReceiver::open(path, sink.sink(), limits);
        EXPECT_TRUE(receiver) << receiver.error();
        return receiver ? std::move(*receiver) : nullptr;
    }
    ~Rig() { sink.close(); }
};

// A raw client for frames that a real sender never sends.
desk::posix::UniqueFd raw_connection(const std::filesystem::path& path) {
    desk::posix::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    auto address = SocketAddress::of(path);
    EXPECT_EQ(::connect(socket.get(), address->get(), address->size()), 0);
    return socket;
}

// Everything the receiver writes back before closing.
std::string answer_on(int socket) {
    std::string answer;
    char buffer[64];
    ssize_t got;
    while ((got = ::read(socket, buffer, sizeof(buffer))) > 0)
        answer.append(buffer, static_cast<std::size_t>(got));
    return answer;
}

std::string word(ResultWord value) {
    auto bytes = encode_result(value);
    return std::string(bytes.data(), bytes.size());
}

TEST(SocketReceiver, DeliversALaunchAndAnswersOne) {
    Rig rig;
    auto receiver = rig.open();
    auto found = find_socket_receiver(rig.path);
    ASSERT_TRUE(found);
    auto answer = found->send(encode_frame(0x606, "/d|prog|--minimized\0"s), 10'000ms);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, ANSWER_TAKEN);
    EXPECT_EQ(rig.sink.launches(), (std::vector<SecondLaunch>{{"/d", {"prog", "--minimized"}}}));

    struct stat info {};
    ASSERT_EQ(::stat(rig.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SocketReceiver, FramesThatCarryNoLaunchNeverReachTheSink) {
    struct Case {
        const char* name;
        std::string sent;
        std::string answer; // what comes back before the receiver closes
    };
    const Case cases[] = {
        {"wrong tag", encode_frame(0x607, "/d|p\0"s), word(1)},
        {"oversized", encode_frame(0x606, "").substr(0, 8) + "\x01\x00\x10\x00"s, word(0)},
        {"cut short", encode_frame(0x606, "/d|prog\0"s).substr(0, 15), ""},
        {"header cut short", "\x06\x06"s, ""},
    };
    Rig rig;
    auto receiver = rig.open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto socket = raw_connection(rig.path);
        ASSERT_EQ(::write(socket.get(), c.sent.data(), c.sent.size()),
                  static_cast<ssize_t>(c.sent.size()));
        ::shutdown(socket.get(), SHUT_WR);
        EXPECT_EQ(answer_on(socket.get()), c.answer);
    }
    EXPECT_TRUE(rig.sink.launches().empty());
    // ...and the receiver still serves the next launch.
    auto answer = find_socket_receiver(rig.path)->send(encode_frame(0x606, "/x\0"s), 10'000ms);
    EXPECT_EQ(answer, ANSWER_TAKEN);
}

// A peer that connects and sends the first half of a launch's frame, then nothing more.
desk::posix::UniqueFd stalled_peer(const std::filesystem::path& path) {
    auto socket = raw_connection(path);
    const auto frame = encode_frame(0x606, "/stalled|prog\0"s);
    const auto half = frame.size() / 2;
    EXPECT_EQ(::write(socket.get(), frame.data(), half), static_cast<ssize_t>(half));
    return socket;
}

// `count` such peers, connecting `pace` apart.
std::vector<desk::posix::UniqueFd> stalled_peers(const std::filesystem::path& path,
                                                 std::size_t count,
                                                 std::chrono::milliseconds pace = {}) {
    std::vector<desk::posix::UniqueFd> peers;
    for (std::size_t n = 0; n < count; ++n) {
        peers.push_back(stalled_peer(path));
        std::this_thread::sleep_for(pace);
    }
    return peers;
}

TEST(SocketReceiver, APeerThatStallsIsDroppedAtTheFrameLimit) {
    Rig rig;
    auto receiver = rig.open(ReceiverLimits{.frame = 200ms});
    auto stalled = raw_connection(rig.path);
    ASSERT_EQ(::write(stalled.get(), "\x06", 1), 1);
    auto answer = find_socket_receiver(rig.path)->send(encode_frame(0x606, "/x\0"s), 10'000ms);
    EXPECT_EQ(answer, ANSWER_TAKEN);
    EXPECT_EQ(answer_on(stalled.get()), "");
}

TEST(SocketReceiver, StalledPeersHoldUpNoLaterLaunch) {
    Rig rig;
    auto receiver = rig.open(); // each connection gets the full 10 s
    auto stalled = stalled_peers(rig.path, 2);

    const auto start = std::chrono::steady_clock::now();
    auto found = find_socket_receiver(rig.path);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->send(encode_frame(0x606, "/d|prog\0"s), 10'000ms), ANSWER_TAKEN);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s); // at once, not after their limits
    EXPECT_EQ(rig.sink.launches(), (std::vector<SecondLaunch>{{"/d", {"prog"}}}));

    // Stopping does not wait out their limits either; they are closed unanswered.
    const auto stopping = std::chrono::steady_clock::now();
    receiver.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
    for (const auto& peer : stalled)
        EXPECT_EQ(answer_on(peer.get()), "");
    EXPECT_EQ(rig.sink.launches().size(), 1u);
}

// Whether the receiver has closed its end of `socket` (it never answers a stalled peer).
bool cut_off(int socket) {
    char byte;
    return ::recv(socket, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(SocketReceiver, AtTheCapTheOldestStalledPeerMakesWay) {
    Rig rig;
    auto receiver = rig.open(ReceiverLimits{.connections = 3});
    auto stalled = stalled_peers(rig.path, 3);
    const auto start = std::chrono::steady_clock::now();
    auto found = find_socket_receiver(rig.path);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->send(encode_frame(0x606, "/d\0"s), 10'000ms), ANSWER_TAKEN);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s); // long before any frame limit
    // The launch took the place of the peer that stalled longest; the others keep theirs.
    EXPECT_EQ(answer_on(stalled[0].get()), "");
    EXPECT_FALSE(cut_off(stalled[1].get()));
    EXPECT_FALSE(cut_off(stalled[2].get()));
    EXPECT_EQ(rig.sink.launches(), (std::vector<SecondLaunch>{{"/d", {}}}));
}

TEST(SocketReceiver, ALaunchBehindAHundredStalledPeersIsReadAtOnce) {
    // Each peer would be given the full 10 s; they arrive at once or one by one.
    struct Case {
        const char* how;
        std::chrono::milliseconds pace;
    };
    const Case cases[] = {{"at once", 0ms}, {"one by one", 20ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Rig rig;
        auto receiver = rig.open();
        auto stalled = stalled_peers(rig.path, 100, c.pace);
        const auto start = std::chrono::steady_clock::now();
        auto found = find_socket_receiver(rig.path);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->send(encode_frame(0x606, "/d|prog\0"s), 10'000ms), ANSWER_TAKEN);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_EQ(rig.sink.launches(), (std::vector<SecondLaunch>{{"/d", {"prog"}}}));
        // They cost their descriptors and nothing more: all still open, none answered.
        for (const auto& peer : stalled)
            EXPECT_FALSE(cut_off(peer.get()));
        receiver.reset();
        for (const auto& peer : stalled)
            EXPECT_EQ(answer_on(peer.get()), "");
    }
}

TEST(SocketReceiver, UnfinishedFramesAreKeptWithinTheirBudget) {
    // Peers that each send half of a large frame, then stall: past the budget, the oldest are
    // let go, and a large launch is still read whole.
    Rig rig;
    auto receiver = rig.open(ReceiverLimits{.buffered = 256 * 1024});
    const auto frame = encode_frame(0x606, std::string(200 * 1024, 'p') + '\0');
    std::vector<desk::posix::UniqueFd> peers;
    for (int n = 0; n < 3; ++n) {
        peers.push_back(raw_connection(rig.path));
        ASSERT_EQ(::write(peers.back().get(), frame.data(), 100 * 1024), 100 * 1024);
    }
    EXPECT_EQ(answer_on(peers[0].get()), ""); // the third peer's half passed the budget

    const std::string large(150 * 1024, 'l');
    auto found = find_socket_receiver(rig.path);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->send(encode_frame(0x606, large + '\0'), 10'000ms), ANSWER_TAKEN);
    EXPECT_TRUE(cut_off(peers[1].get()));  // made room for the launch
    EXPECT_FALSE(cut_off(peers[2].get())); // within the budget beside it
    EXPECT_EQ(rig.sink.launches(), (std::vector<SecondLaunch>{{large, {}}}));
}

TEST(SocketReceiver, OutOfDescriptorsTheOldestStalledPeerMakesWay) {
    // The receiver's process has a few descriptors left, fewer than the peers that come.
    TempDir dir;
    const auto path = dir.path() / "app-sic+app-siw";
    WaitingChild instance([&] {
        const rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 'l';
        static auto receiver = SocketReceiver::open(path, [](SecondLaunch) { return true; });
        if (!receiver)
            return 'r';
        std::vector<int> taken;
        for (int fd; (fd = ::dup(0)) >= 0;)
            taken.push_back(fd);
        for (int n = 0; n < 3 && !taken.empty(); ++n) {
            ::close(taken.back());
            taken.pop_back();
        }
        return 'y';
    });
    ASSERT_EQ(instance.report(), 'y');
    auto stalled = stalled_peers(path, 10);
    auto found = find_socket_receiver(path);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->send(encode_frame(0x606, "/d\0"s), 10'000ms), ANSWER_TAKEN);
    // The earliest gave up their descriptors to those after them; the latest still hold theirs.
    EXPECT_EQ(answer_on(stalled.front().get()), "");
    EXPECT_FALSE(cut_off(stalled.back().get()));
}

TEST(SocketSender, GivesUpAtItsLimitWhenTheReceiverDoesNotAnswer) {
    Rig rig;
    rig.sink.hold();
    auto receiver = rig.open();
    auto found = find_socket_receiver(rig.path);
    ASSERT_TRUE(found);
    const auto start = std::chrono::steady_clock::now();
    auto answer = found->send(encode_frame(0x606, "/d\0"s), 300ms);
    EXPECT_FALSE(answer);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    // Closing releases the held delivery, which then gets no answer; the receiver stops.
    rig.sink.close();
    receiver.reset();
    EXPECT_FALSE(std::filesystem::exists(rig.path));
}

TEST(SocketSender, FindsNothingWhereNobodyListens) {
    Rig rig;
    EXPECT_FALSE(find_socket_receiver(rig.path)); // no file at all

    // A socket left behind by an instance that ended without removing it.
    {
        desk::posix::UniqueFd left(::socket(AF_UNIX, SOCK_STREAM, 0));
        auto address = SocketAddress::of(rig.path);
        ASSERT_EQ(::bind(left.get(), address->get(), address->size()), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(rig.path));
    EXPECT_FALSE(find_socket_receiver(rig.path));

    // The next first instance takes the place over.
    auto receiver = rig.open();
    EXPECT_TRUE(find_socket_receiver(rig.path));
}

TEST(SocketReceiver, LeavesAnythingButASocketAlone) {
    Rig rig;
    std::ofstream(rig.path) << "precious";
    EXPECT_FALSE(SocketReceiver::open(rig.path, rig.sink.sink()));
    std::ifstream kept(rig.path);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "precious");
}

TEST(SocketReceiver, RemovesOnlyItsOwnSocketWhenItStops) {
    Rig rig;
    auto receiver = rig.open();
    // Something else took the path meanwhile; it stays when the receiver stops.
    std::filesystem::remove(rig.path);
    Rig other;
    auto replacement = SocketReceiver::open(rig.path, other.sink.sink());
    ASSERT_TRUE(replacement);
    receiver.reset();
    EXPECT_TRUE(std::filesystem::exists(rig.path));
    EXPECT_TRUE(find_socket_receiver(rig.path));
}

TEST(PeerCheck, AnotherUsersLaunchIsNotDelivered) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    Rig rig;
    // The scratch directory is opened up so the other user can reach the socket at all,
    // which the session directory would never allow.
    ::chmod(rig.dir.path().c_str(), 0777);
    auto receiver = rig.open();
    ::chmod(rig.path.c_str(), 0777);
    WaitingChild intruder([&] {
        if (!become_nobody())
            return 'u';
        auto socket = raw_connection(rig.path);
        const auto frame = encode_frame(0x606, "/intruder\0"s);
        // The receiver may already have hung up; that is the expected outcome too.
        [[maybe_unused]] auto sent = ::send(socket.get(), frame.data(), frame.size(), MSG_NOSIGNAL);
        return answer_on(socket.get()).empty() ? 'y' : 'n';
    });
    EXPECT_EQ(intruder.report(), 'y'); // closed without an answer
    EXPECT_TRUE(rig.sink.launches().empty());
}

TEST(PeerCheck, ASenderHandsNothingToAnotherUsersListener) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a listener as another user";
    Rig rig;
    ::chmod(rig.dir.path().c_str(), 0777);
    WaitingChild listener([&] {
        if (!become_nobody())
            return 'u';
        static desk::posix::UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM, 0));
        auto address = SocketAddress::of(rig.path);
        const bool bound = ::bind(listening.get(), address->get(), address->size()) == 0 &&
                           ::listen(listening.get(), 4) == 0;
        return bound ? 'y' : 'n';
    });
    ASSERT_EQ(listener.report(), 'y');
    EXPECT_FALSE(find_socket_receiver(rig.path));
}

} // namespace
