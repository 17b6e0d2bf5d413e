// The drain that takes an ended child's pipes: what is written to them is read and dropped until
// the last writer closes, within a bound on the pipes it holds, and destroying it lets them go.
#include "platform/linux/process/pipe_drain.hpp"
#include "tests/fixtures/support.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using desk::posix::PipeDrain;
using desk::posix::UniqueFd;

desk::posix::Pipe pipe_or_fail() {
    auto made = desk::posix::make_pipe();
    if (!made)
        throw std::runtime_error(made.error());
    return std::move(*made);
}

// The writing end's reader is gone: a write would fail (or raise SIGPIPE).
bool reader_gone(const UniqueFd& write_end) {
    pollfd watched{.fd = write_end.get(), .events = POLLOUT, .revents = 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLERR) != 0;
}

// Writes `total` bytes in 64 KiB writes, then closes; a closed reader ends it early (EPIPE, with
// SIGPIPE held back on its thread). Gives the bytes written.
std::size_t write_then_close(UniqueFd write_end, std::size_t total) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const std::string block(64 * 1024, 'a');
    std::size_t written = 0;
    while (written < total) {
        const ssize_t count = ::write(write_end.get(), block.data(), block.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
        written += static_cast<std::size_t>(count);
    }
    return written;
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

// A writer that goes on after the hand-over writes all it meant to, far more than a pipe holds,
// and the pipe is let go once it closes. The bound is a ratio to the same bytes read and dropped
// by a plain loop, measured first.
TEST(PipeDrainTest, AWriterGoesOnUntilItClosesAndThenThePipeIsLetGo) {
    const std::size_t total = 32 * 1024 * 1024;
    auto plain = pipe_or_fail();
    const auto plain_start = std::chrono::steady_clock::now();
    std::thread plain_writer(write_then_close, std::move(plain.write), total);
    std::vector<char> buffer(64 * 1024);
    while (::read(plain.read.get(), buffer.data(), buffer.size()) > 0) {
    }
    plain_writer.join();
    const auto limit = std::max<std::chrono::milliseconds>(1s, 20 * since(plain_start));

    std::optional<PipeDrain> drain(std::in_place);
    auto drained = pipe_or_fail();
    drain->take(std::move(drained.read));
    EXPECT_EQ(drain->held(), 1u);
    std::size_t written = 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread writer([&, end = std::move(drained.write)]() mutable {
        written = write_then_close(std::move(end), total);
    });
    const bool let_go = fixture::eventually([&] { return drain->held() == 0; }, limit);
    const auto took = since(start);
    drain.reset(); // frees a writer still blocked, should the drain have stopped reading
    writer.join();
    EXPECT_TRUE(let_go && written == total)
        << "waited up to " << limit.count() << " ms for the writer to write " << total
        << " bytes and close; after " << took.count() << " ms it had written " << written;
}

// Past the bound the pipe handed over first is closed, and the others stay.
TEST(PipeDrainTest, PastTheBoundTheOldestPipeIsClosed) {
    PipeDrain drain;
    std::vector<UniqueFd> writers;
    for (std::size_t i = 0; i <= PipeDrain::max_pipes; ++i) {
        auto pipe = pipe_or_fail();
        drain.take(std::move(pipe.read));
        writers.push_back(std::move(pipe.write));
    }
    EXPECT_TRUE(fixture::eventually([&] { return reader_gone(writers.front()); }))
        << "the first pipe was to be closed";
    EXPECT_EQ(drain.held(), PipeDrain::max_pipes);
    for (std::size_t i = 1; i < writers.size(); ++i)
        EXPECT_FALSE(reader_gone(writers[i])) << "pipe " << i;
}

// How many descriptors of this process are open on the pipe of `end`, either end of it.
std::size_t open_on_pipe(const UniqueFd& end) {
    struct stat pipe_stat {};
    if (::fstat(end.get(), &pipe_stat) != 0)
        return 0;
    const std::string name = "pipe:[" + std::to_string(pipe_stat.st_ino) + "]";
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == name)
            ++count;
    }
    return count;
}

// Bytes written to the pipe and not read yet.
int unread(const UniqueFd& end) {
    int count = -1;
    ::ioctl(end.get(), FIONREAD, &count);
    return count;
}

struct LetGoCase {
    const char* name;
    bool writer_stays;  // a writer still holds its end when the pipe is handed over
    bool bytes_pending; // bytes are left in the pipe then
};

void PrintTo(const LetGoCase& c, std::ostream* out) {
    *out << c.name;
}

class LetGoCases : public ::testing::TestWithParam<LetGoCase> {};

// A pipe with no writer left is closed, once read to its end; one whose writer stays is held and
// read while the writer stays, until the drain goes, which closes it at once, waiting for
// nobody.
TEST_P(LetGoCases, APipeIsHeldOnlyWhileSomeoneMayWrite) {
    std::optional<PipeDrain> drain(std::in_place);
    auto pipe = pipe_or_fail();
    if (GetParam().bytes_pending) {
        ASSERT_EQ(::write(pipe.write.get(), "reste\n", 6), 6);
    }
    if (!GetParam().writer_stays) {
        // A second reading end, kept by the test, that tells the pipe apart and is closed last.
        UniqueFd witness(::dup(pipe.read.get()));
        pipe.write.reset();
        drain->take(std::move(pipe.read));
        EXPECT_TRUE(fixture::eventually([&] { return open_on_pipe(witness) == 1; }))
            << "the drain still holds the pipe: " << open_on_pipe(witness) - 1 << " descriptors";
        EXPECT_EQ(drain->held(), 0u);
        return;
    }
    drain->take(std::move(pipe.read));
    EXPECT_TRUE(fixture::eventually([&] { return drain->held() == 1; }));
    EXPECT_TRUE(fixture::eventually([&] { return unread(pipe.write) == 0; }))
        << unread(pipe.write) << " bytes left unread in the pipe";
    EXPECT_FALSE(reader_gone(pipe.write));
    drain.reset();
    EXPECT_TRUE(reader_gone(pipe.write));
}

INSTANTIATE_TEST_SUITE_P(Pipes, LetGoCases,
                         ::testing::Values(LetGoCase{"NoWriterNothingLeft", false, false},
                                           LetGoCase{"NoWriterBytesLeft", false, true},
                                           LetGoCase{"WriterStays", true, false},
                                           LetGoCase{"WriterStaysBytesLeft", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
