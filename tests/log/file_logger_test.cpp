/*
 * Exercises the file logger end to end on real folders. Setup creates missing directories and
 * appends to an earlier file, while a failed setup returns an error and leaves the process-wide
 * level Off. Records below the file's own level are dropped, each line carries the time it was
 * written, and one file is kept within the size limit by starting it anew. Helpers open a logger
 * with a 2,000,000-byte limit at Info level and log Info records with target "t"; expect_lines
 * then walks the file one record's line_size at a time.
 */
#include "platform/core/log/file_log.hpp"
#include "platform/core/log/line_format.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace desk::log;
using test::line_after_time;
using test::line_size;
using test::read_file;
using test::TempDir;
using test::write_file;

constexpr std::uint64_t limit = 2'000'000;

// Info as the file's own level is what makes DropsRecordsBelowItsLevel reject Debug and Trace.
FileLogConfig config_in(const std::filesystem::path& directory) {
    return FileLogConfig{.directory = directory,
                         .base_name = "vantorel-dudivu",
                         .max_level = LevelFilter::Info,
                         .time_zone = TimeZone::Local,
                         .max_file_size = limit};
}

// A setup error is reported as a non-fatal failure and a null pointer is returned, so the caller's
// ASSERT_TRUE ends the case.
std::shared_ptr<FileLogger> open_in(const std::filesystem::path& directory) {
    auto logger = FileLogger::open(config_in(directory));
    if (!logger)
        ADD_FAILURE() << logger.error();
    return logger.value_or(nullptr);
}

void info_to(FileLogger& logger, std::string_view message) {
    logger.log(Record{Level::Info, "t", message});
}

// Checks a file's lines against their records, each after 22 bytes of time items.
void expect_lines(std::string_view text, const std::vector<std::string>& messages) {
    // Two bracketed items, "[YYYY-MM-DD]" of 12 bytes and "[HH:MM:SS]" of 10, make up the 22 bytes
    // of time items. Each line's remainder is compared exactly, and the view then moves on by that
    // record's line_size.
    static const std::regex time_items(R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\])");
    for (const auto& message : messages) {
        const auto size = line_size("INFO", "t", message);
        ASSERT_GE(text.size(), size);
        EXPECT_TRUE(
            std::regex_match(std::string(text.substr(0, test::time_items_size)), time_items))
            << text.substr(0, test::time_items_size);
        EXPECT_EQ(text.substr(test::time_items_size, size - test::time_items_size),
                  line_after_time("INFO", "t", message));
        text.remove_prefix(size);
    }
    // Bytes left after the last expected message mean the file holds lines that no record accounts
    // for.
    EXPECT_TRUE(text.empty()) << text.size() << " bytes left over";
}

TEST(FileLogSetup, CreatesTheMissingDirectoriesAndAppends) {
    struct Case {
        const char* name;
        std::vector<std::string> existing; // folders made before set-up, under the scratch root
        std::string before;                // content of the log file before set-up, if any
    };
    const Case cases[] = {
        {"neither folder exists", {}, ""},
        {"the identifier folder exists, logs does not", {"com.vantorel.dudivu"}, ""},
        {"an earlier run's file is kept", {"com.vantorel.dudivu/logs"}, "earlier line\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        for (const auto& folder : c.existing)
            std::filesystem::create_directories(root.path() / folder);
        const auto directory = root.path() / "com.vantorel.dudivu" / "logs";
        // An empty before means no log file exists when setup runs.
        if (!c.before.empty())
            write_file(directory / "vantorel-dudivu.log", c.before);

        auto logger = open_in(directory);
        ASSERT_TRUE(logger);
        EXPECT_EQ(logger->path(), directory / "vantorel-dudivu.log");
        info_to(*logger, "first");
        const auto text = read_file(logger->path());
        // The earlier content must still lead the file, showing that setup appends rather than
        // truncating.
        ASSERT_TRUE(text.starts_with(c.before));
        expect_lines(std::string_view(text).substr(c.before.size()), {"first"});
    }
}

TEST(FileLogSetup, FailsWithAClearErrorAndInstallsNothing) {
    struct Case {
        const char* name;
        std::function<std::filesystem::path(const std::filesystem::path&)> prepare;
        std::string base_name;
        std::string error_start;
    };
    const Case cases[] = {
        {"a file stands where a folder should be",
         [](const auto& root) {
             // A plain file where the identifier folder belongs makes directory creation fail.
             write_file(root / "com.vantorel.dudivu", "");
             return root / "com.vantorel.dudivu" / "logs";
         },
         "vantorel-dudivu", "cannot create the directory "},
        {"a folder stands where the file should be",
         [](const auto& root) {
             // A folder at the log file's own path lets the directories exist but makes opening
             // the file fail.
             std::filesystem::create_directories(root / "logs" / "vantorel-dudivu.log");
             return root / "logs";
         },
         "vantorel-dudivu", "cannot open "},
        {"no base name", [](const auto& root) { return root / "logs"; }, "",
         "the log file's base name is not set"},
    };
    test::ResetLogging reset;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const auto directory = c.prepare(root.path());
        auto service = FileLogService{}.base_name(c.base_name).max_level(LevelFilter::Info);
        const auto logger = service.setup(directory);
        ASSERT_FALSE(logger);
        EXPECT_TRUE(logger.error().starts_with(c.error_start)) << logger.error();
        // After any failure the level is still Off, showing that the service installed nothing.
        EXPECT_EQ(max_level(), LevelFilter::Off);
    }
}

TEST(FileLogSetup, InstallsItselfAndLetsInfoThrough) {
    test::ResetLogging reset;
    TempDir root;
    const auto logger = FileLogService{}
                            .base_name("vantorel-dudivu")
                            .max_level(LevelFilter::Info)
                            .time_zone(TimeZone::Local)
                            .max_file_size(limit)
                            .rotation(Rotation::KeepOne)
                            .setup(root.path() / "logs");
    ASSERT_TRUE(logger) << logger.error();
    // Setup installs the service and raises the process-wide level to its configured Info, so the
    // error and info calls below reach the file.
    EXPECT_EQ(max_level(), LevelFilter::Info);
    error("t", "{}", "one");
    info("t", "{} é", "two");
    debug("t", "never");
    trace("t", "never");
    const auto text = read_file((*logger)->path());
    // The ERROR line is checked on its own, then skipped by its computed size, so expect_lines can
    // check the INFO line after it.
    const auto first = line_size("ERROR", "t", "one");
    EXPECT_EQ(text.substr(test::time_items_size, first - test::time_items_size),
              line_after_time("ERROR", "t", "one"));
    expect_lines(std::string_view(text).substr(first), {"two é"});
}

// Even when the process-wide level lets them through, the file takes nothing below its own.
TEST(FileLogWrite, DropsRecordsBelowItsLevel) {
    TempDir root;
    auto logger = open_in(root.path());
    ASSERT_TRUE(logger);
    // Calling log on the logger directly skips the facade's level check, so only the file's own
    // Info level can drop these.
    logger->log(Record{Level::Debug, "desk", "never"});
    logger->log(Record{Level::Trace, "vantorel_dudivu_lib", "never"});
    EXPECT_EQ(read_file(logger->path()), "");
}

TEST(FileLogWrite, LineCarriesTheTimeItWasWritten) {
    TempDir root;
    auto config = config_in(root.path());
    config.time_zone = TimeZone::Utc;
    auto logger = FileLogger::open(config);
    ASSERT_TRUE(logger);
    // The line may carry any whole second between before and after. Each candidate line for that
    // window is built with append_line, and the file must equal one of them.
    const auto before = std::time(nullptr);
    (*logger)->log(Record{Level::Warn, "desk", "now"});
    const auto after = std::time(nullptr);
    const auto text = read_file((*logger)->path());
    std::vector<std::string> acceptable;
    for (auto at = before; at <= after; ++at) {
        fmt::memory_buffer line;
        append_line(line, utc_time(at), Record{Level::Warn, "desk", "now"});
        acceptable.push_back(fmt::to_string(line));
    }
    EXPECT_NE(std::find(acceptable.begin(), acceptable.end(), text), acceptable.end()) << text;
}

// Sizes in bytes of UTF-8 text; a record that would take a non-empty file past the limit
// starts the file anew and becomes its first line.
TEST(FileLogRotation, KeepsOneFileWithinTheLimit) {
    const std::string short_message = "short";
    const std::string accented = "é"; // two bytes, one letter
    const std::string huge(limit + 100, 'h');
    struct Case {
        const char* name;
        std::uint64_t before;              // bytes in the file at set-up
        std::vector<std::string> messages; // logged in order after set-up
        bool starts_anew_at_setup;
        bool earlier_bytes_kept; // what was there at set-up survives to the end
        std::size_t first_kept;  // index of the first message left in the file
    };
    // A file of limit minus one short line's size reaches the limit exactly when that line is
    // added, which still fits. If line_size of "é" is N, fits_if_one_byte_a_letter leaves N - 1
    // bytes free: counting é as one byte would fit, but its two bytes go one past the limit and
    // start the file anew.
    const auto fits_exactly = limit - line_size("INFO", "t", short_message);
    const auto fits_if_one_byte_a_letter = limit - (line_size("INFO", "t", accented) - 1);
    // At exactly the limit, the file is started anew at setup already. A huge record into an empty
    // file becomes its only line, so the next record starts a new file and first_kept is 1. Logged
    // alone, the huge record stays, and the empty earlier content counts as kept.
    const Case cases[] = {
        {"exactly the limit at start", limit, {short_message}, true, false, 0},
        // Kept at set-up; any line then takes it past the limit, so it starts anew.
        {"one byte below the limit at start", limit - 1, {short_message}, false, false, 0},
        {"a record that would pass the limit", limit - 10, {short_message}, false, false, 0},
        {"a record that reaches the limit exactly", fits_exactly, {short_message}, false, true, 0},
        {"é counts two bytes", fits_if_one_byte_a_letter, {accented}, false, false, 0},
        {"a record longer than the limit into an empty file, then one more",
         0,
         {huge, short_message},
         false,
         false,
         1},
        {"a record longer than the limit, alone", 0, {huge}, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const std::string earlier(c.before, 'x');
        write_file(root.path() / "vantorel-dudivu.log", earlier);

        auto logger = open_in(root.path());
        ASSERT_TRUE(logger);
        // The size right after opening tells whether setup itself started the file anew.
        EXPECT_EQ(std::filesystem::file_size(logger->path()),
                  c.starts_anew_at_setup ? 0 : c.before);
        for (const auto& message : c.messages)
            info_to(*logger, message);

        const auto text = read_file(logger->path());
        std::string_view rest = text;
        if (c.earlier_bytes_kept) {
            ASSERT_TRUE(rest.starts_with(earlier));
            rest.remove_prefix(earlier.size());
        }
        // Only messages from first_kept on remain after the last fresh start.
        expect_lines(rest,
                     {c.messages.begin() + static_cast<long>(c.first_kept), c.messages.end()});
    }
}

} // namespace
