// Failures of real files: a device that is always full, a size limit the kernel enforces,
// and a folder that refuses deletion.
#include "platform/core/log/file_logger.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace desk::log;
using test::info_to;
using test::line_after_time;
using test::line_size;
using test::open_app_log;
using test::read_file;
using test::StderrCapture;
using test::TempDir;
using test::without_times;
using test::write_file;

// A logger on a file that already holds `earlier`.
std::shared_ptr<FileLogger> open_after(const std::filesystem::path& directory,
                                       std::string_view earlier, std::uint64_t max_file_size) {
    write_file(directory / "app.log", earlier);
    return open_app_log(directory, max_file_size);
}

// Runs `body` in a child process that sees `folder` as a disk of its own, 64 KiB large, in a
// mount namespace of its own. Skips the test where no such namespace can be made.
void on_a_small_disk(const std::filesystem::path& folder, const std::function<void()>& body) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr int no_namespace = 77;
        if (::unshare(CLONE_NEWNS | (uid == 0 ? 0 : CLONE_NEWUSER)) != 0)
            ::_exit(no_namespace);
        if (uid != 0) {
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        }
        // Private, so that the small disk never shows outside this namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(no_namespace);
        body();
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace can be made here, so no small disk";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are printed above";
}

// Takes every free byte of the disk that holds `filler`.
void fill_disk(const std::filesystem::path& filler) {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A full disk is reported when writes start failing and when they work again, once each however
// many records come meanwhile: each record waits, and all reach the file once there is room.
TEST(FileLogFailure, AFullDiskIsReportedOnceAndEveryRecordKept) {
    constexpr int records = 1000;
    TempDir root;
    on_a_small_disk(root.path(), [&] {
        auto logger = open_app_log(root.path(), 2'000'000);
        ASSERT_TRUE(logger);
        fill_disk(root.path() / "filler");

        StderrCapture captured;
        std::string expected;
        std::size_t pending = 0;
        for (int i = 0; i < records; ++i) {
            const auto message = i == 0 ? std::string("first") : std::to_string(i);
            info_to(*logger, message);
            expected += line_after_time("INFO", "t", message);
            pending += line_size("INFO", "t", message);
        }
        EXPECT_EQ(logger->pending_size(), pending);
        const auto failed = captured.text();
        EXPECT_TRUE(failed.starts_with("Error performing logging.\n")) << failed;
        EXPECT_NE(failed.find(line_after_time("INFO", "t", "first")), std::string::npos) << failed;
        EXPECT_NE(failed.find("record: level INFO, target \"t\", message \"first\""),
                  std::string::npos)
            << failed;
        EXPECT_NE(failed.find("No space left on device (os error 28)"), std::string::npos)
            << failed;
        EXPECT_EQ(count_of(failed, "Error performing logging."), 1u)
            << "reports for " << records << " records, " << failed.size() << " bytes";

        std::filesystem::remove(root.path() / "filler");
        info_to(*logger, "room again");
        expected += line_after_time("INFO", "t", "room again");
        EXPECT_EQ(without_times(read_file(logger->path())), expected);
        EXPECT_EQ(logger->pending_size(), 0u);
        const auto reports = captured.text();
        EXPECT_EQ(
            reports.substr(failed.size()),
            fmt::format("Logging works again: {} records that waited are written.\n", records));
        info_to(*logger, "and on");
        EXPECT_EQ(captured.text(), reports) << "a success after the first is reported too";
    });
}

// Restores the process's file-size limit and the disposition of the signal it raises.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        set(bytes);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    void set(rlim_t bytes) {
        const rlimit limit{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    void lift() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

  private:
    rlimit saved_{};
    void (*previous_handler_)(int) = SIG_DFL;
};

// The kernel stops the write part way through a line; the rest of it, and every later line,
// reach the file once writing works again, each byte exactly once.
TEST(FileLogFailure, FailedWriteReachesTheFileWithTheNextSuccessfulOne) {
    TempDir root;
    const std::string earlier(10'000, 'x');
    auto logger = open_after(root.path(), earlier, 2'000'000);
    ASSERT_TRUE(logger);

    StderrCapture captured;
    {
        FileSizeLimit limit(earlier.size() + 20);
        info_to(*logger, "first, cut after its twentieth byte");
        info_to(*logger, "second, not written at all");
        // The start of the line that was cut is taken back: the file ends with a whole line.
        EXPECT_EQ(std::filesystem::file_size(logger->path()), earlier.size());
        limit.lift();
        info_to(*logger, "third");
    }
    const auto report = captured.text();
    EXPECT_TRUE(report.starts_with("Error performing logging.\n")) << report;
    EXPECT_NE(report.find("(os error 27)"), std::string::npos) << report; // file too large

    EXPECT_EQ(logger->pending_size(), 0u);
    const auto text = read_file(logger->path());
    ASSERT_TRUE(text.starts_with(earlier));
    EXPECT_EQ(without_times(std::string_view(text).substr(earlier.size())),
              line_after_time("INFO", "t", "first, cut after its twentieth byte") +
                  line_after_time("INFO", "t", "second, not written at all") +
                  line_after_time("INFO", "t", "third"));
}

// A line cut short by a full disk is kept whole: when the next record starts the file anew,
// the new file begins with that whole line, never with the rest of it alone.
TEST(FileLogFailure, ALineCutShortStartsTheNextFileWhole) {
    TempDir root;
    const std::string earlier(10'000, 'x');
    const std::string first(100, 'f');
    const std::string second(100, 's');
    // Room for the first line, not for both: the second record starts the file anew.
    auto logger =
        open_after(root.path(), earlier, earlier.size() + line_size("INFO", "t", first) + 10);
    ASSERT_TRUE(logger);

    StderrCapture captured;
    {
        FileSizeLimit limit(earlier.size() + 20);
        info_to(*logger, first);
    }
    EXPECT_EQ(logger->pending_size(), line_size("INFO", "t", first));
    info_to(*logger, second);

    EXPECT_EQ(logger->pending_size(), 0u);
    EXPECT_EQ(without_times(read_file(logger->path())),
              line_after_time("INFO", "t", first) + line_after_time("INFO", "t", second));
}

// Another program that writes to the file without its lock. Its bytes ahead of a write that is
// cut short leave the file's real size known: the start of the cut line is taken back. Its
// bytes in the instant the write is cut short stand after that start, which can then not be
// taken back safely: it stays, ended by a line feed, and the whole line follows on a line of
// its own. That instant is when the kernel signals the write that meets the size limit.
int other_fd = -1;
rlimit no_size_limit{};
constexpr std::string_view other_bytes = "bytes of another program";

void write_as_the_other_program(int) {
    ::setrlimit(RLIMIT_FSIZE, &no_size_limit);
    [[maybe_unused]] const auto ignored = ::write(other_fd, other_bytes.data(), other_bytes.size());
}

TEST(FileLogFailure, ALineCutShortNextToAnotherProgramsBytes) {
    struct Case {
        const char* name;
        bool during_the_write;
    };
    const std::string first = "first, cut after its twentieth byte";
    const Case cases[] = {{"ahead of the write", false}, {"as the write is cut", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const std::string earlier(10'000, 'x');
        auto logger = open_after(root.path(), earlier, 2'000'000);
        ASSERT_TRUE(logger);
        other_fd = ::open(logger->path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(other_fd, 0);
        ::getrlimit(RLIMIT_FSIZE, &no_size_limit);

        StderrCapture captured;
        {
            std::uint64_t cut_at = earlier.size() + 20;
            if (!c.during_the_write) {
                write_as_the_other_program(0);
                ASSERT_EQ(::write(other_fd, "\n", 1), 1);
                cut_at += other_bytes.size() + 1;
            }
            FileSizeLimit limit(cut_at);
            if (c.during_the_write)
                std::signal(SIGXFSZ, write_as_the_other_program);
            info_to(*logger, first);
        }
        info_to(*logger, "second");
        ::close(other_fd);

        const auto text = read_file(logger->path());
        ASSERT_TRUE(text.starts_with(earlier));
        std::string_view rest = std::string_view(text).substr(earlier.size());
        if (c.during_the_write) {
            // The start of the cut line, its time items, then the other program's bytes.
            ASSERT_GE(rest.size(), 20u);
            EXPECT_EQ(rest.substr(0, 20).find('\n'), std::string_view::npos) << rest;
            EXPECT_TRUE(rest.starts_with("[")) << rest;
            rest.remove_prefix(20);
        }
        const auto end = rest.find('\n');
        ASSERT_NE(end, std::string_view::npos) << rest;
        EXPECT_EQ(rest.substr(0, end), other_bytes) << rest;
        EXPECT_EQ(without_times(rest.substr(end + 1)),
                  line_after_time("INFO", "t", first) + line_after_time("INFO", "t", "second"));
    }
}

// Runs `body` in a child process as a user that file permissions apply to, so that a
// read-only folder really refuses deletion even when the tests run as root.
void as_unprivileged_user(const std::filesystem::path& owned, const std::function<void()>& body) {
    constexpr uid_t nobody = 65534;
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(owned.c_str(), nobody, nobody), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(owned)) {
            ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
        }
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(2);
        body();
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are printed above";
}

void make_read_only(const std::filesystem::path& folder, bool read_only) {
    using std::filesystem::perms;
    std::filesystem::permissions(folder, read_only ? perms::owner_read | perms::owner_exec
                                                   : perms::owner_all);
}

TEST(FileLogFailure, RefusedDeletionKeepsRecordsPendingUntilRotationWorks) {
    TempDir scratch;
    const auto root = scratch.path() / "logs";
    std::filesystem::create_directories(root);
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
    const std::uint64_t limit = 2'000'000;
    write_file(root / "app.log", std::string(limit - 10, 'x'));
    std::filesystem::permissions(root / "app.log", std::filesystem::perms::all);

    as_unprivileged_user(root, [&] {
        auto logger = open_app_log(root, limit);
        ASSERT_TRUE(logger);
        make_read_only(root, true);
        {
            StderrCapture captured;
            info_to(*logger, "first");
            info_to(*logger, "second");
            const auto report = captured.text();
            EXPECT_TRUE(report.starts_with("Error performing logging.\n")) << report;
            EXPECT_NE(report.find("cannot delete"), std::string::npos) << report;
            EXPECT_NE(report.find("(os error 13)"), std::string::npos) << report;
        }
        EXPECT_EQ(std::filesystem::file_size(logger->path()), limit - 10);
        EXPECT_EQ(logger->pending_size(),
                  line_size("INFO", "t", "first") + line_size("INFO", "t", "second"));

        make_read_only(root, false);
        info_to(*logger, "third");
        EXPECT_EQ(without_times(read_file(logger->path())),
                  line_after_time("INFO", "t", "first") + line_after_time("INFO", "t", "second") +
                      line_after_time("INFO", "t", "third"));
    });
}

TEST(FileLogFailure, SetupFailsWhenAFullFileCannotBeDeleted) {
    TempDir scratch;
    const auto root = scratch.path() / "logs";
    std::filesystem::create_directories(root);
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
    write_file(root / "app.log", std::string(100, 'x'));
    std::filesystem::permissions(root / "app.log", std::filesystem::perms::all);

    as_unprivileged_user(root, [&] {
        make_read_only(root, true);
        auto logger = FileLogger::open(
            FileLogConfig{.directory = root, .base_name = "app", .max_file_size = 100});
        ASSERT_FALSE(logger);
        EXPECT_TRUE(logger.error().starts_with("cannot delete ")) << logger.error();
        EXPECT_EQ(read_file(root / "app.log"), std::string(100, 'x'));
    });
}

// Pending lines that could never stay in one file together are let go, oldest first, so a
// log that cannot be written does not grow in memory without end.
TEST(FileLogFailure, PendingLinesStayWithinTheMaximumSize) {
    TempDir root;
    std::filesystem::create_symlink("/dev/full", root.path() / "app.log");
    const auto one_line = line_size("INFO", "t", "0123456789");
    auto logger = open_app_log(root.path(), 3 * one_line);
    ASSERT_TRUE(logger);
    StderrCapture captured;
    for (int i = 0; i < 10; ++i)
        info_to(*logger, "0123456789");
    EXPECT_EQ(logger->pending_size(), 3 * one_line);
    info_to(*logger, std::string(5 * one_line, 'y')); // the newest line stays, however long
    EXPECT_EQ(logger->pending_size(), line_size("INFO", "t", std::string(5 * one_line, 'y')));
}

// A record that waits costs the same whatever waits before it: at the bound, where each one lets
// the oldest go, as far below it. Each is timed as the best of several rounds, in the same run,
// so that a busy machine holds up both alike.
TEST(FileLogFailure, ARecordAtThePendingBoundCostsAsOneBelowIt) {
    using Clock = std::chrono::steady_clock;
    constexpr std::uint64_t bound = 2'000'000;
    constexpr int timed = 2000;
    const std::string message(100, 'm');
    const auto one_line = line_size("INFO", "t", message);
    const auto time_records = [&](FileLogger& logger) {
        const auto start = Clock::now();
        for (int i = 0; i < timed; ++i)
            info_to(logger, message);
        return Clock::now() - start;
    };
    auto below = Clock::duration::max();
    auto at_bound = Clock::duration::max();
    for (int round = 0; round < 3; ++round) {
        TempDir root;
        std::filesystem::create_symlink("/dev/full", root.path() / "app.log");
        auto logger = open_app_log(root.path(), bound);
        ASSERT_TRUE(logger);
        StderrCapture captured;
        below = std::min(below, time_records(*logger));
        while (logger->pending_size() + one_line <= bound)
            info_to(*logger, message);
        at_bound = std::min(at_bound, time_records(*logger));
        EXPECT_GT(logger->pending_size(), bound - one_line);
        EXPECT_LE(logger->pending_size(), bound);
    }
    const auto us = [](Clock::duration d) {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    };
    std::printf("%d records: %lld us below the pending bound, %lld us at it (best of 3)\n", timed,
                us(below), us(at_bound));
    // Letting the oldest go by moving the rest took some seventy times as long; a busy machine's
    // pauses are given ample room.
    EXPECT_LE(at_bound, 3 * below) << timed << " records took " << us(at_bound)
                                   << " us at the bound, " << us(below) << " us below it";
}

} // namespace
