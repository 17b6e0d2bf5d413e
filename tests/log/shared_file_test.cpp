// Several processes of one user logging into one file, each with a logger of its own, as hosts
// running in two sessions at once do.
#include "platform/core/log/file_logger.hpp"

#include "follower.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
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

// Two loggers of one file, one after the other. Each holds a file of its own, as a logger in
// another process would, so each sees the other only through the file.
TEST(SharedLogFile, EachWriteGoesToTheNamedFileByItsRealSize) {
    const auto one_line = line_size("INFO", "t", "a1");
    struct Step {
        char logger;         // 'A' or 'B'
        std::string message; // empty: the logger is set up here
    };
    struct Case {
        const char* name;
        std::uint64_t limit;
        std::vector<Step> steps;
        std::vector<std::string> expected; // the file at the end
    };
    const Case cases[] = {
        {"the other one starts the file anew: the next line goes to the new file",
         2 * one_line + 1,
         {{'A', ""}, {'A', "a1"}, {'A', "a2"}, {'B', ""}, {'B', "b1"}, {'A', "a3"}},
         {"b1", "a3"}},
        {"the other one's lines count towards the limit",
         3 * one_line,
         {{'A', ""}, {'B', ""}, {'B', "b1"}, {'B', "b2"}, {'A', "a1"}, {'B', "b3"}, {'A', "a2"}},
         {"b3", "a2"}},
        {"set-up starts anew a file the other one filled, and the other one follows",
         2 * one_line,
         {{'A', ""}, {'A', "a1"}, {'A', "a2"}, {'B', ""}, {'A', "a3"}, {'B', "b1"}},
         {"a3", "b1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        std::map<char, std::shared_ptr<FileLogger>> loggers;
        for (const auto& step : c.steps) {
            if (step.message.empty())
                loggers[step.logger] = open_app_log(root.path(), c.limit);
            else
                info_to(*loggers.at(step.logger), step.message);
        }
        std::string expected;
        for (const auto& message : c.expected)
            expected += line_after_time("INFO", "t", message);
        EXPECT_EQ(without_times(read_file(root.path() / "app.log")), expected);
        for (const auto& [name, logger] : loggers)
            EXPECT_EQ(logger->pending_size(), 0u) << name;
    }
}

// A process that holds the file's lock and never lets it go, taken before the logger is set up or
// after: set-up succeeds, each record is in the file when its writing returns, nothing is reported
// and nothing waits. A file already full stays as it is meanwhile: it cannot be started anew.
TEST(SharedLogFile, ALockNeverLetGoHoldsUpNoRecord) {
    struct Case {
        const char* name;
        std::string earlier; // the file before set-up
        std::uint64_t limit;
        bool locked_before_setup;
    };
    const Case cases[] = {
        {"taken after set-up", "", 2'000'000, false},
        {"taken before set-up of a full file", std::string(99, 'x') + "\n", 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const auto path = root.path() / "app.log";
        test::write_file(path, c.earlier);
        const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        if (c.locked_before_setup) {
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        }
        StderrCapture captured;
        auto logger = open_app_log(root.path(), c.limit);
        ASSERT_TRUE(logger);
        if (!c.locked_before_setup) {
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        }
        std::string expected = c.earlier;
        for (const char* message : {"first", "second", "third"}) {
            info_to(*logger, message);
            expected += line_after_time("INFO", "t", message);
            const auto text = read_file(path);
            ASSERT_TRUE(text.starts_with(c.earlier));
            EXPECT_EQ(c.earlier + without_times(text.substr(c.earlier.size())), expected);
        }
        EXPECT_EQ(logger->pending_size(), 0u);
        EXPECT_EQ(captured.text(), "");
        ::close(holder);
    }
}

// A host killed while it started the file anew leaves the file's second name behind, naming the
// live file. The next process to open the log takes it for what it is, removes it and goes on at
// once: opening takes no longer than opening the same file without it, measured in the same run
// (the best of several tries each, so that a busy machine holds up both alike).
TEST(SharedLogFile, ASecondNameLeftByADeadHostHoldsUpNoOpening) {
    using Clock = std::chrono::steady_clock;
    constexpr int tries = 7;
    Clock::duration baseline = Clock::duration::max();
    Clock::duration with_stale = Clock::duration::max();
    for (int i = 0; i < tries; ++i) {
        for (const bool stale : {false, true}) {
            TempDir root;
            const auto path = root.path() / "app.log";
            const auto second = root.path() / "app.log.old";
            test::write_file(path, "earlier\n");
            if (stale) {
                ASSERT_TRUE(desk::log::add_name(path, second));
            }
            const auto start = Clock::now();
            auto logger = open_app_log(root.path(), 2'000'000);
            const auto took = Clock::now() - start;
            ASSERT_TRUE(logger);
            (stale ? with_stale : baseline) = std::min(stale ? with_stale : baseline, took);
            EXPECT_FALSE(std::filesystem::exists(second)) << "the second name is still there";
            info_to(*logger, "next");
            const auto text = read_file(path);
            ASSERT_TRUE(text.starts_with("earlier\n")) << text;
            EXPECT_EQ(without_times(text.substr(8)), line_after_time("INFO", "t", "next"));
        }
    }
    const auto us = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    };
    std::printf("opening the log: %lld us, with a stale second name: %lld us (best of %d)\n",
                static_cast<long long>(us(baseline)), static_cast<long long>(us(with_stale)),
                tries);
    // Waiting for the dead host as for a live one took some hundred thousand times as long; the
    // name's removal takes about as long again as the opening, and a busy machine's pauses
    // are given ample room.
    EXPECT_LE(with_stale, 50 * baseline)
        << "opening took " << us(with_stale) << " us with the stale name, " << us(baseline)
        << " us without";
}

// A file at one of the names the log gives an old file while it starts anew, which is not that
// old file: the user's own, or the log itself moved aside under that name. Starting the file anew,
// alone or beside another host, leaves it whole, and leaves none of the log's own second names.
TEST(SharedLogFile, AFileTheLogDidNotMakeIsNeverDeleted) {
    const auto one_line = line_size("INFO", "t", "a1");
    struct Case {
        const char* name;
        bool beside_another; // another logger has the file open, so a new start announces itself
        void (*before)(const std::filesystem::path& directory);
        void (*after_first)(const std::filesystem::path& directory);
        // What stands at the second name at the end.
        void (*expect)(const std::filesystem::path& second);
    };
    const auto nothing = [](const std::filesystem::path&) {};
    const auto users_file = [](const std::filesystem::path& directory) {
        test::write_file(directory / "app.log.old", "the user's\n");
    };
    const auto users_file_kept = [](const std::filesystem::path& second) {
        EXPECT_EQ(read_file(second), "the user's\n");
    };
    const Case cases[] = {
        {"a file of the user's", false, users_file, nothing, users_file_kept},
        {"a file of the user's, beside another host", true, users_file, nothing, users_file_kept},
        {"a symbolic link of the user's to the log", true,
         [](const std::filesystem::path& directory) {
             std::filesystem::create_symlink("app.log", directory / "app.log.old");
         },
         nothing,
         [](const std::filesystem::path& second) {
             EXPECT_TRUE(std::filesystem::is_symlink(second));
         }},
        {"the log moved aside under it", false, nothing,
         [](const std::filesystem::path& directory) {
             std::filesystem::rename(directory / "app.log", directory / "app.log.old");
             // Past the moment for which the last look at the name vouches.
             std::this_thread::sleep_for(std::chrono::milliseconds(5));
         },
         [](const std::filesystem::path& second) {
             EXPECT_EQ(without_times(read_file(second)), line_after_time("INFO", "t", "a1"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const auto path = root.path() / "app.log";
        c.before(root.path());
        StderrCapture captured;
        auto logger = open_app_log(root.path(), 2 * one_line);
        ASSERT_TRUE(logger);
        auto other = c.beside_another ? open_app_log(root.path(), 2 * one_line) : nullptr;
        info_to(*logger, "a1");
        c.after_first(root.path());
        // Two lines fill the file: it is started anew two or three times.
        for (const char* message : {"a2", "a3", "a4", "a5", "a6", "a7"})
            info_to(*logger, message);
        const auto live = without_times(read_file(path));
        EXPECT_TRUE(live.ends_with(line_after_time("INFO", "t", "a7"))) << live;
        c.expect(root.path() / "app.log.old");
        for (const char* second : {"app.log.old-2", "app.log.old-3", "app.log.old-4"})
            EXPECT_FALSE(
                std::filesystem::exists(std::filesystem::symlink_status(root.path() / second)))
                << second;
        EXPECT_EQ(logger->pending_size(), 0u);
        EXPECT_EQ(captured.text(), "");
    }
}

// Another host that has taken the lock of a full file to start it anew, held up before it says
// so: a record waits for it rather than going into the full file, and takes the new file.
TEST(SharedLogFile, ARecordWaitsForAHostAboutToStartAFullFileAnew) {
    TempDir root;
    const auto path = root.path() / "app.log";
    auto logger = open_app_log(root.path(), 2 * line_size("INFO", "t", "a1"));
    ASSERT_TRUE(logger);
    info_to(*logger, "a1");
    info_to(*logger, "a2");
    auto other = AppendFile::open(path);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->try_lock());
    std::atomic<bool> written = false;
    std::jthread writer([&] {
        info_to(*logger, "a3");
        written = true;
    });
    // The record waits as long as the other host holds the lock, up to the time a host may.
    while (!written && logger->pending_size() == 0)
        std::this_thread::yield();
    other->unlock();
    writer.join();
    EXPECT_EQ(without_times(read_file(path)), line_after_time("INFO", "t", "a3"))
        << "the record went into the full file while the other host held its lock";
    EXPECT_EQ(logger->pending_size(), 0u);
}

using Clock = std::chrono::steady_clock;

// Runs `body` in a child process and waits for its end, `bound` at most; a child still running
// then is ended. How long it took, or nothing when it had to be ended.
std::optional<Clock::duration> run_in_child(const std::function<void()>& body,
                                            Clock::duration bound) {
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return std::nullopt;
    }
    if (child == 0) {
        body();
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() - start > bound) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child's failures are printed above";
    return Clock::now() - start;
}

std::string numbered(int record) {
    return std::to_string(record) + ' ' + std::string(100, 'r');
}

long long ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Something other than a regular file at the log's name, found at set-up or after the log was
// moved aside: a pipe that nobody reads, which would take a few pages and then hold up the
// writer for good, a socket, a symbolic link, which is not followed. Nothing waits: the records
// wait as pending bytes, reported once, and reach the file once the name is free again. Each
// case runs in a child, given a thousand times what the same records take into a regular file.
TEST(SharedLogFile, NothingAtTheNameHoldsUpARecord) {
    constexpr int records = 1000; // about 140 kB: more than a pipe holds
    struct Case {
        const char* name;
        bool at_start;
        void (*occupy)(const std::filesystem::path& name);
        // Whether what took the name is still there, untouched.
        bool (*untouched)(const std::filesystem::path& name);
    };
    const auto fifo = [](const std::filesystem::path& name) {
        ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0) << std::strerror(errno);
    };
    const auto is_fifo = [](const std::filesystem::path& name) {
        return std::filesystem::is_fifo(std::filesystem::symlink_status(name));
    };
    const auto socket = [](const std::filesystem::path& name) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(name.native().size(), sizeof address.sun_path);
        std::copy(name.native().begin(), name.native().end(), address.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
    };
    const auto is_socket = [](const std::filesystem::path& name) {
        return std::filesystem::is_socket(std::filesystem::symlink_status(name));
    };
    const auto link_elsewhere = [](const std::filesystem::path& name) {
        test::write_file(name.parent_path() / "elsewhere", "");
        std::filesystem::create_symlink("elsewhere", name);
    };
    const auto link_unfollowed = [](const std::filesystem::path& name) {
        return std::filesystem::is_symlink(name) &&
               read_file(name.parent_path() / "elsewhere").empty();
    };
    const Case cases[] = {
        {"a pipe nobody reads, at start", true, fifo, is_fifo},
        {"a pipe nobody reads, after the log was moved aside", false, fifo, is_fifo},
        {"a socket, at start", true, socket, is_socket},
        {"a symbolic link, after the log was moved aside", false, link_elsewhere, link_unfollowed},
    };

    const auto pace = run_in_child(
        [] {
            TempDir root;
            auto logger = open_app_log(root.path(), 2'000'000);
            for (int i = 0; logger && i < records; ++i)
                info_to(*logger, numbered(i));
        },
        std::chrono::minutes(10));
    ASSERT_TRUE(pace);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const auto path = root.path() / "app.log";
        const auto took = run_in_child(
            [&] {
                std::shared_ptr<FileLogger> logger;
                if (!c.at_start) {
                    logger = open_app_log(root.path(), 2'000'000);
                    ASSERT_TRUE(logger);
                    std::filesystem::rename(path, root.path() / "app.log.1");
                }
                c.occupy(path);
                // Past the moment for which the last look at the name vouches.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (c.at_start) {
                    logger = open_app_log(root.path(), 2'000'000);
                    ASSERT_TRUE(logger);
                }
                StderrCapture captured;
                std::string expected;
                std::size_t pending = 0;
                for (int i = 0; i < records; ++i) {
                    info_to(*logger, numbered(i));
                    expected += line_after_time("INFO", "t", numbered(i));
                    pending += line_size("INFO", "t", numbered(i));
                }
                EXPECT_TRUE(c.untouched(path));
                EXPECT_EQ(logger->pending_size(), pending);
                std::filesystem::remove(path);
                info_to(*logger, "the name is free again");
                expected += line_after_time("INFO", "t", "the name is free again");
                EXPECT_EQ(without_times(read_file(path)), expected);
                EXPECT_EQ(logger->pending_size(), 0u);

                const auto report = captured.text();
                EXPECT_TRUE(report.starts_with("Error performing logging.\n")) << report;
                EXPECT_NE(report.find("not a regular file"), std::string::npos) << report;
                EXPECT_EQ(report.find("Error performing logging.", 1), std::string::npos)
                    << "reported more than once: " << report;
                EXPECT_NE(
                    report.find(fmt::format(
                        "Logging works again: {} records that waited are written.\n", records)),
                    std::string::npos)
                    << report;
            },
            1000 * *pace);
        EXPECT_TRUE(took) << "the child was still logging after " << ms(1000 * *pace)
                          << " ms, a thousand times the " << ms(*pace)
                          << " ms that the same records took into a regular file";
    }
}

// A directory at the log's name is a set-up that failed, as a folder that cannot be written is.
TEST(SharedLogFile, ADirectoryAtTheNameFailsTheSetUp) {
    TempDir root;
    std::filesystem::create_directory(root.path() / "app.log");
    auto logger = FileLogger::open(FileLogConfig{.directory = root.path(), .base_name = "app"});
    ASSERT_FALSE(logger);
    EXPECT_NE(logger.error().find("Is a directory"), std::string::npos) << logger.error();
}

// "<writer> <record> " and a run of letters whose length varies, so that a line cut short or
// run into another shows.
std::string message_of(char writer, int record) {
    return std::string(1, writer) + ' ' + std::to_string(record) + ' ' +
           std::string(static_cast<std::size_t>(record % 41), static_cast<char>('a' + record % 26));
}

void write_records(const std::filesystem::path& directory, std::uint64_t limit, char writer,
                   int records, std::chrono::microseconds pace) {
    auto logger = open_app_log(directory, limit);
    if (!logger)
        return;
    for (int i = 0; i < records; ++i) {
        info_to(*logger, message_of(writer, i));
        if (pace.count() > 0)
            std::this_thread::sleep_for(pace);
    }
}

// Checks that every record of every writer stands once, whole, in `text`, in its writer's order.
void expect_every_record_once(std::string_view text, const std::string& writers, int records) {
    std::map<char, int> next;
    constexpr std::string_view after_time = "[INFO][t] ";
    for (std::size_t number = 0; !text.empty(); ++number) {
        const auto end = text.find('\n');
        ASSERT_NE(end, std::string_view::npos) << "the last line is cut";
        const auto line = text.substr(0, end);
        text.remove_prefix(end + 1);
        ASSERT_GT(line.size(), test::time_items_size + after_time.size() + 2) << line;
        ASSERT_EQ(line.substr(test::time_items_size, after_time.size()), after_time) << line;
        const auto message = line.substr(test::time_items_size + after_time.size());
        const char writer = message[0];
        int record = -1;
        std::from_chars(message.data() + 2, message.data() + message.size(), record);
        ASSERT_NE(writers.find(writer), std::string::npos) << line;
        ASSERT_EQ(message, message_of(writer, record)) << "line " << number << " is not whole";
        ASSERT_EQ(record, next[writer]) << "writer " << writer << ": records lost or repeated";
        ++next[writer];
    }
    for (const char writer : writers)
        EXPECT_EQ(next[writer], records) << "writer " << writer << ": its last records are lost";
}

// Processes that write at once, at full speed and at a pace, across many new starts of the file:
// no record is lost or cut, and no file grows far past the limit. Writers measure the file right
// before a write near the limit, and never wait for the lock: a file may take the lines the others
// had under way as it filled, and those written while a host that has taken the lock to start it
// anew is held up before it can say so, a few lines in all. A line written to a file after it
// was deleted is lost, even though the watch can still read it. Each file takes many
// milliseconds to fill, so that the watch sees every one even on a busy machine.
TEST(SharedLogFile, ProcessesLoggingAtOnceLoseNothing) {
    struct Case {
        const char* name;
        int records; // per process
        std::chrono::microseconds pace;
        std::uint64_t limit;
    };
    const Case cases[] = {
        {"a burst", 30'000, std::chrono::microseconds(0), 1024 * 1024},
        {"paced", 3'000, std::chrono::microseconds(100), 128 * 1024},
    };
    const std::string writers = "ABC";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        // The writers are forked before the watch's thread exists (a child forked beside a
        // running thread may inherit a lock that thread held) and wait for the watch to start.
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> children;
        for (const char writer : writers) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(start[1]);
                char go;
                while (::read(start[0], &go, 1) < 0 && errno == EINTR) {
                }
                write_records(root.path(), c.limit, writer, c.records, c.pace);
                ::_exit(testing::Test::HasFailure() ? 1 : 0);
            }
            children.push_back(child);
        }
        ::close(start[0]);
        test::Follower follower(root.path() / "app.log");
        ::close(start[1]);
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const auto followed = test::summarise(follower.stop());

        EXPECT_GE(followed.files, 4u) << "the file was not started anew often enough";
        EXPECT_LE(followed.largest, c.limit + test::few_lines);
        EXPECT_EQ(followed.after_deletion, 0u) << "bytes were written to deleted files";
        expect_every_record_once(followed.named, writers, c.records);
    }
}

} // namespace
