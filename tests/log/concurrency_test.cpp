#include "platform/core/log/file_log.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace desk::log;
using test::read_file;
using test::TempDir;

constexpr int thread_count = 16;
constexpr int records_per_thread = 10'000;

// "<thread> <record> " then a run of one letter per thread whose length varies, so that a
// line cut or mixed with another's shows.
std::string payload(int thread, int record) {
    return std::string(static_cast<std::size_t>(record % 37), static_cast<char>('a' + thread));
}

// Every write and rotation must succeed: a report would mean threads got in each other's way.
void write_from_threads() {
    test::StderrCapture captured;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < thread_count; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < records_per_thread; ++i)
                    info("desk::test", "{} {} {}", t, i, payload(t, i));
            });
    }
    EXPECT_EQ(captured.text(), "");
}

struct Parsed {
    int thread;
    int record;
};

// Checks one line (without its line feed) and says whose it is.
std::optional<Parsed> parse(std::string_view line) {
    constexpr std::string_view after_time = "[INFO][desk::test] ";
    if (line.size() < test::time_items_size + after_time.size() ||
        line.substr(test::time_items_size, after_time.size()) != after_time)
        return std::nullopt;
    line.remove_prefix(test::time_items_size + after_time.size());
    Parsed p{};
    const auto first = std::from_chars(line.data(), line.data() + line.size(), p.thread);
    if (first.ec != std::errc{} || *first.ptr != ' ')
        return std::nullopt;
    const auto second = std::from_chars(first.ptr + 1, line.data() + line.size(), p.record);
    if (second.ec != std::errc{} || *second.ptr != ' ' || p.thread < 0 ||
        p.thread >= thread_count || p.record < 0 || p.record >= records_per_thread)
        return std::nullopt;
    if (std::string_view(second.ptr + 1, line.data() + line.size()) != payload(p.thread, p.record))
        return std::nullopt;
    return p;
}

TEST(FileLogThreads, EveryLineWholeAndInOrderPerThread) {
    test::ResetLogging reset;
    TempDir root;
    auto logger =
        FileLogService{}.base_name("app").max_file_size(std::uint64_t{1} << 40).setup(root.path());
    ASSERT_TRUE(logger) << logger.error();
    write_from_threads();

    const auto text = read_file((*logger)->path());
    std::vector<int> next(thread_count, 0);
    std::size_t lines = 0;
    for (std::string_view rest = text; !rest.empty(); ++lines) {
        const auto end = rest.find('\n');
        ASSERT_NE(end, std::string_view::npos) << "the last line is cut";
        const auto parsed = parse(rest.substr(0, end));
        ASSERT_TRUE(parsed) << "line " << lines << ": " << rest.substr(0, end);
        ASSERT_EQ(parsed->record, next[parsed->thread]) << "thread " << parsed->thread;
        ++next[parsed->thread];
        rest.remove_prefix(end + 1);
    }
    EXPECT_EQ(lines, std::size_t{thread_count} * records_per_thread);
}

// With rotation under way, the file left at the end is within the limit and holds whole lines.
TEST(FileLogThreads, RotationUnderContentionKeepsLinesWhole) {
    test::ResetLogging reset;
    TempDir root;
    constexpr std::uint64_t limit = 200'000;
    auto logger = FileLogService{}.base_name("app").max_file_size(limit).setup(root.path());
    ASSERT_TRUE(logger) << logger.error();
    write_from_threads();

    const auto text = read_file((*logger)->path());
    EXPECT_LE(text.size(), limit);
    ASSERT_TRUE(text.ends_with('\n'));
    for (std::string_view rest = text; !rest.empty();) {
        const auto end = rest.find('\n');
        ASSERT_TRUE(parse(rest.substr(0, end))) << rest.substr(0, end);
        rest.remove_prefix(end + 1);
    }
}

} // namespace
