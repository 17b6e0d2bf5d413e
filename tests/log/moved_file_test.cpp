// A log that another program moves aside while a process writes into it, as a user's `mv` or a
// rotating program does: the writer leaves the moved file within a moment, however fast or slow
// its records come, and every record stands once in one of the two files.
#include "support.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <latch>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace desk::log;
using namespace std::chrono_literals;
using test::open_app_log;
using test::read_file;
using test::TempDir;

// The steady clock is the system's monotonic clock, the same in every process.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes records "<number> <when, in ns>", `pace` apart, until `stop` exists. The time is taken
// before the record is handed to the logger, so no look at the file can come before it.
void write_until(const std::filesystem::path& directory, const std::filesystem::path& stop,
                 std::chrono::microseconds pace) {
    auto logger = open_app_log(directory, std::uint64_t{1} << 40);
    if (!logger)
        return;
    for (long number = 0; ::access(stop.c_str(), F_OK) != 0; ++number) {
        test::info_to(*logger, fmt::format("{} {}", number, now_ns()));
        if (pace.count() > 0)
            std::this_thread::sleep_for(pace);
    }
}

// Starts a process of its own writing as `write_until` does, seeing the file only through the
// file system, as a host would; -1 when it cannot start.
pid_t start_writer(const std::filesystem::path& directory, const std::filesystem::path& stop,
                   std::chrono::microseconds pace) {
    const pid_t writer = ::fork();
    if (writer == 0) {
        write_until(directory, stop, pace);
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    return writer;
}

// Tells the writer to stop and waits for its end; true when it ended well.
bool stop_writer(pid_t writer, const std::filesystem::path& stop) {
    std::ofstream{stop};
    int status = 0;
    return ::waitpid(writer, &status, 0) == writer && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Written {
    long number;
    std::int64_t at;
};

// The records of a file, in order; a line that is not a whole record fails the test.
std::vector<Written> records_of(std::string_view text) {
    constexpr std::string_view after_time = "[INFO][t] ";
    std::vector<Written> records;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto start = test::time_items_size + after_time.size();
        Written record{-1, 0};
        if (end != std::string_view::npos && line.size() > start &&
            line.substr(test::time_items_size, after_time.size()) == after_time) {
            const char* at = line.data() + start;
            const char* line_end = line.data() + line.size();
            auto [past_number, number_error] = std::from_chars(at, line_end, record.number);
            if (number_error == std::errc() && past_number < line_end && *past_number == ' ')
                std::from_chars(past_number + 1, line_end, record.at);
        }
        EXPECT_GE(record.number, 0) << "not a whole record: " << line;
        records.push_back(record);
    }
    return records;
}

// The time of the last whole record of the file, or nothing.
std::optional<std::int64_t> last_time(const std::filesystem::path& path) {
    const auto text = read_file(path);
    const auto end = text.rfind('\n');
    if (end == std::string::npos)
        return std::nullopt;
    const auto start = text.rfind('\n', end - 1);
    const auto line = text.substr(start == std::string::npos ? 0 : start + 1);
    const auto blank = line.rfind(' ');
    std::int64_t at = 0;
    if (blank == std::string::npos ||
        std::from_chars(line.data() + blank + 1, line.data() + line.size() - 1, at).ec !=
            std::errc())
        return std::nullopt;
    return at;
}

std::size_t lines_in(const std::filesystem::path& path) {
    const auto text = read_file(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Runs `command` through the shell; false, with the test failed, unless it ends with 0.
bool run(const std::string& command) {
    const int status = std::system(command.c_str());
    const bool ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(ok) << command << " ended with status " << status;
    return ok;
}

// What moves the log aside, and what the moved file holds afterwards.
struct Mover {
    const char* name;
    // Moves <directory>/app.log aside; true once it is done.
    bool (*move)(const std::filesystem::path& directory);
    // The text of the moved file, once the writer has stopped.
    std::string (*moved_text)(const std::filesystem::path& directory);
};

bool rename_aside(const std::filesystem::path& directory) {
    const bool moved =
        std::rename((directory / "app.log").c_str(), (directory / "app.log.1").c_str()) == 0;
    EXPECT_TRUE(moved) << "rename: " << std::strerror(errno);
    return moved;
}

std::string plain_moved(const std::filesystem::path& directory) {
    return read_file(directory / "app.log.1");
}

// logrotate, run by hand with a state file of its own, as a system's daily run would, keeping
// `keep` moved files.
bool logrotate(const std::filesystem::path& directory, std::string_view options, int keep = 1) {
    const auto config = directory / "logrotate.conf";
    std::ofstream(config) << fmt::format("{} {{\n    rotate {}\n{}}}\n",
                                         (directory / "app.log").string(), keep, options);
    // logrotate ignores a configuration that others may write, whatever the umask made it.
    std::filesystem::permissions(config, std::filesystem::perms(0644));
    return run(fmt::format("logrotate --force --state '{}' '{}'",
                           (directory / "logrotate.state").string(), config.string()));
}

bool logrotate_create(const std::filesystem::path& directory) {
    return logrotate(directory, "    create\n");
}

bool logrotate_create_compress(const std::filesystem::path& directory) {
    return logrotate(directory, "    create\n    compress\n");
}

std::string unzipped_moved(const std::filesystem::path& directory) {
    const auto text = directory / "moved.txt";
    run(fmt::format("gzip -dc '{}' >'{}'", (directory / "app.log.1.gz").string(), text.string()));
    return read_file(text);
}

const Mover by_rename{"mv", rename_aside, plain_moved};
const Mover by_create{"logrotate create", logrotate_create, plain_moved};
const Mover by_compress{"logrotate create compress", logrotate_create_compress, unzipped_moved};

// The writer is told to go on until it has written for a while after the move, so that the new
// file shows where its records went; it runs in a process of its own, seeing the move only
// through the file, as a host would.
TEST(MovedLogFile, IsLeftWithinAMomentAndEveryRecordStandsOnce) {
    struct Case {
        const char* name;
        Mover mover;
        std::chrono::microseconds pace;
    };
    const Case cases[] = {
        {"a hundred records a second", by_rename, 10ms},
        {"a burst", by_rename, 0us},
        {"a hundred records a second", by_create, 10ms},
        {"a hundred records a second", by_compress, 10ms},
    };
    constexpr std::int64_t half_a_second = 500'000'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}, {}", c.mover.name, c.name));
        TempDir root;
        const auto log = root.path() / "app.log";
        const auto stop = root.path() / "stop";
        const pid_t writer = start_writer(root.path(), stop, c.pace);
        ASSERT_GE(writer, 0);
        // A busy machine may hold the writer up for long; these bounds are only against a hang.
        const auto give_up = std::chrono::steady_clock::now() + 120s;
        while (lines_in(log) < 20 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(5ms);
        const std::int64_t before_move = now_ns();
        const bool moved = c.mover.move(root.path());
        const std::int64_t moved_at = now_ns();
        // Records made a second after the move, wherever they went.
        const auto written_since = [&](const std::filesystem::path& path) {
            const auto at = last_time(path);
            return at && *at >= moved_at + 2 * half_a_second;
        };
        while (moved && !written_since(log) && !written_since(root.path() / "app.log.1") &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(stop_writer(writer, stop));
        ASSERT_TRUE(moved);

        const auto aside = records_of(c.mover.moved_text(root.path()));
        const auto renamed = records_of(read_file(log));
        ASSERT_FALSE(aside.empty());
        ASSERT_FALSE(renamed.empty()) << "no record went to the new file";
        // The move's moment lies between `before_move` and `moved_at`: a rotating program
        // takes a while to start. The last record into the moved file is counted from its start.
        const auto late_ms = (aside.back().at - before_move) / 1'000'000;
        std::printf("%s, %s: records went on into the moved file for %lld ms after the move "
                    "began (%zu records aside, %zu in the new file)\n",
                    c.mover.name, c.name, static_cast<long long>(late_ms), aside.size(),
                    renamed.size());
        EXPECT_LT(aside.back().at, moved_at + half_a_second)
            << "a record made " << (aside.back().at - moved_at) / 1'000'000
            << " ms after the move went into the moved file";
        // Every record once, in order, the moved file's first.
        long next = 0;
        for (const auto* file : {&aside, &renamed})
            for (const auto& record : *file) {
                ASSERT_EQ(record.number, next) << "records lost or repeated across the move";
                ++next;
            }
    }
}

// logrotate's `create` run a hundred times beside a writer that logs every half millisecond, as
// an engine's lines come when it is chatty. logrotate makes each new file itself and finds none
// in its way, so it puts no stray copy aside; every record stands once in one of the files, and
// none made half a second after its file was moved aside is in it.
TEST(MovedLogFile, AHundredRotationsByLogrotateLeaveNoStrayFile) {
    constexpr int rotations = 100;
    const auto started = std::chrono::steady_clock::now();
    TempDir root;
    const auto log = root.path() / "app.log";
    const auto stop = root.path() / "stop";
    const pid_t writer = start_writer(root.path(), stop, 500us);
    ASSERT_GE(writer, 0);
    // A busy machine may hold the writer up for long; this bound is only against a hang.
    const auto give_up = std::chrono::steady_clock::now() + 300s;
    const auto wait_for_a_record = [&] {
        while (lines_in(log) < 1 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(1ms);
    };
    std::vector<std::int64_t> moved_at;
    for (int i = 0; i < rotations; ++i) {
        wait_for_a_record();
        if (!logrotate(root.path(), "    create\n", rotations))
            break;
        moved_at.push_back(now_ns());
    }
    wait_for_a_record();
    ASSERT_TRUE(stop_writer(writer, stop));
    ASSERT_EQ(moved_at.size(), std::size_t{rotations});

    std::vector<std::string> stray;
    for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
        const auto name = entry.path().filename().string();
        const auto number = name.starts_with("app.log.") ? name.substr(8) : std::string();
        int moved = 0;
        const bool numbered =
            !number.empty() &&
            std::from_chars(number.data(), number.data() + number.size(), moved).ptr ==
                number.data() + number.size() &&
            moved >= 1 && moved <= rotations;
        if (!numbered && name != "app.log" && name != "logrotate.conf" &&
            name != "logrotate.state" && name != "stop")
            stray.push_back(name);
    }
    EXPECT_TRUE(stray.empty()) << "stray files: " << fmt::format("{}", fmt::join(stray, ", "));

    // The oldest moved file bears the highest number; the live file comes last.
    long next = 0;
    for (int moved = rotations; moved >= 0; --moved) {
        const auto path = moved == 0 ? log : root.path() / fmt::format("app.log.{}", moved);
        const auto records = records_of(read_file(path));
        for (const auto& record : records) {
            ASSERT_EQ(record.number, next)
                << path.filename() << ": records lost or repeated across the moves";
            ++next;
        }
        if (moved > 0 && !records.empty()) {
            const auto after_move = records.back().at - moved_at[rotations - moved];
            EXPECT_LT(after_move, 500'000'000)
                << "a record made " << after_move / 1'000'000 << " ms after the move went into "
                << path.filename();
        }
    }
    std::printf("%d rotations by logrotate beside %ld records: %lld ms in all\n", rotations, next,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count()));
}

// Two threads log a record each right after a plain move, with nothing made at the name: one of
// them sees the mover's moment out, and the other is not held up meanwhile, as it would be behind
// a wait under the logger's lock. Both records reach the new file once the moment is over.
TEST(MovedLogFile, TheMoversMomentHoldsUpNoOtherThread) {
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    // The mover's moment is 200 ms from the move: a round in which the machine held both
    // threads past most of it waited for nothing, and is taken again.
    constexpr auto held_for_the_moment = 50ms;
    for (int round = 0; round < 5; ++round) {
        TempDir root;
        auto logger = open_app_log(root.path(), 2'000'000);
        ASSERT_TRUE(logger);
        test::info_to(*logger, "before");
        ASSERT_TRUE(rename_aside(root.path()));
        // Past the moment for which the last look at the name vouches.
        std::this_thread::sleep_for(5ms);
        std::latch start(2);
        Clock::duration took[2]{};
        {
            std::jthread threads[2];
            for (int i = 0; i < 2; ++i)
                threads[i] = std::jthread([&, i] {
                    start.arrive_and_wait();
                    const auto begun = Clock::now();
                    test::info_to(*logger, fmt::format("thread {}", i));
                    took[i] = Clock::now() - begun;
                });
        }
        const auto slow = std::max(took[0], took[1]);
        const auto fast = std::min(took[0], took[1]);
        std::printf("round %d: the records took %lld ms and %lld ms\n", round, ms(slow), ms(fast));
        if (slow < held_for_the_moment)
            continue;
        EXPECT_LT(4 * fast, slow) << "the other thread's record took " << ms(fast)
                                  << " ms while one saw the mover's moment out in " << ms(slow)
                                  << " ms: it waited for that thread";
        const auto renamed = test::without_times(read_file(root.path() / "app.log"));
        EXPECT_NE(renamed.find(test::line_after_time("INFO", "t", "thread 0")), std::string::npos)
            << renamed;
        EXPECT_NE(renamed.find(test::line_after_time("INFO", "t", "thread 1")), std::string::npos)
            << renamed;
        EXPECT_EQ(test::without_times(read_file(root.path() / "app.log.1")),
                  test::line_after_time("INFO", "t", "before"));
        EXPECT_EQ(logger->pending_size(), 0u);
        return;
    }
    GTEST_SKIP() << "the machine held every round's threads past the mover's moment";
}

} // namespace
