/*
 * Checks the logging facade: the process-wide maximum level starts Off, and each level has its
 * upper-case name. log and its shorthands form a message and hand a Record to the installed logger
 * only when the level passes the filter. Collector keeps what each call delivered, and the Counted
 * formatter counts formatting runs, so a test can tell a dropped record from an unformatted one.
 * Tests that set the level or the logger hold a test::ResetLogging for their whole body.
 */
#include "platform/core/log/log.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace desk::log;

// Read before main runs, before any test could have changed it.
const LevelFilter level_at_start = max_level();

// Counts how often a message argument is actually formatted.
struct Counted {
    // Points at an int owned by the test case, so the count outlives the log call that formats it.
    int* calls;
};

// Keeps the level, target and message of every record handed over, in order, as owned strings, so
// the entries stay readable after log returns.
struct Collector final : Logger {
    struct Seen {
        Level level;
        std::string target;
        std::string message;
    };
    std::vector<Seen> seen;
    void log(const Record& record) override {
        seen.push_back({record.level, std::string(record.target), std::string(record.message)});
    }
};

} // namespace

// Each formatting run bumps the counter and writes "formed", so "value {}" becomes "value formed".
// The specialization is written at global scope with its qualified name, because a specialization
// of fmt's template cannot be declared inside the unnamed namespace.
template <> struct fmt::formatter<Counted> : fmt::formatter<std::string_view> {
    auto format(const Counted& counted, fmt::format_context& context) const {
        ++*counted.calls;
        return fmt::formatter<std::string_view>::format("formed", context);
    }
};

namespace {

TEST(LogFacade, IsOffUntilSomethingSetsTheLevel) {
    EXPECT_EQ(level_at_start, LevelFilter::Off);
}

TEST(LogFacade, LevelNames) {
    const std::pair<Level, std::string_view> cases[] = {{Level::Error, "ERROR"},
                                                        {Level::Warn, "WARN"},
                                                        {Level::Info, "INFO"},
                                                        {Level::Debug, "DEBUG"},
                                                        {Level::Trace, "TRACE"}};
    for (const auto& [level, name] : cases)
        EXPECT_EQ(level_name(level), name);
}

// A record is formed and handed over only when the maximum level lets it through; below it,
// no formatter runs at all.
TEST(LogFacade, FormsOnlyRecordsTheMaximumLevelLetsThrough) {
    struct Case {
        LevelFilter filter;
        Level level;
        bool passes;
    };
    // A record passes when its level is at least as severe as the filter. Under Info, Warn and
    // Info pass while Debug and Trace do not; under Off, even Error stops.
    const Case cases[] = {
        {LevelFilter::Off, Level::Error, false},  {LevelFilter::Error, Level::Error, true},
        {LevelFilter::Error, Level::Warn, false}, {LevelFilter::Info, Level::Warn, true},
        {LevelFilter::Info, Level::Info, true},   {LevelFilter::Info, Level::Debug, false},
        {LevelFilter::Info, Level::Trace, false}, {LevelFilter::Trace, Level::Trace, true},
    };
    test::ResetLogging reset;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(level_name(c.level)) + " under filter " +
                     std::to_string(static_cast<int>(c.filter)));
        auto collector = std::make_shared<Collector>();
        set_logger(collector);
        set_max_level(c.filter);
        int calls = 0;
        log(c.level, "desk::test", "value {}", Counted{&calls});
        EXPECT_EQ(enabled(c.level), c.passes);
        // Zero calls on a rejected record show that the level is checked before any argument is
        // formatted.
        EXPECT_EQ(calls, c.passes ? 1 : 0);
        ASSERT_EQ(collector->seen.size(), c.passes ? 1u : 0u);
        if (c.passes) {
            EXPECT_EQ(collector->seen[0].level, c.level);
            EXPECT_EQ(collector->seen[0].target, "desk::test");
            EXPECT_EQ(collector->seen[0].message, "value formed");
        }
    }
}

TEST(LogFacade, ShorthandsCarryTheirLevelAndTarget) {
    test::ResetLogging reset;
    auto collector = std::make_shared<Collector>();
    set_logger(collector);
    set_max_level(LevelFilter::Trace);
    // This is passed as an argument, not as the format string, so its braces reach the message
    // unchanged: "é{} 2.5".
    const std::string owned = "é{}";
    error("a", "{}", 1);
    warn("b", "{} {}", owned, 2.5);
    info("vantorel_dudivu_lib", "[app] {}", "text");
    debug("d", "plain");
    // "{:>3}" pads 7 on the left to a width of three, giving "  7".
    trace("e", "{:>3}", 7);
    const std::vector<std::pair<Level, std::string>> expected = {{Level::Error, "1"},
                                                                 {Level::Warn, "é{} 2.5"},
                                                                 {Level::Info, "[app] text"},
                                                                 {Level::Debug, "plain"},
                                                                 {Level::Trace, "  7"}};
    ASSERT_EQ(collector->seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(collector->seen[i].level, expected[i].first);
        EXPECT_EQ(collector->seen[i].message, expected[i].second);
    }
    EXPECT_EQ(collector->seen[2].target, "vantorel_dudivu_lib");
}

TEST(LogFacade, WithoutALoggerRecordsAreDropped) {
    test::ResetLogging reset;
    set_max_level(LevelFilter::Trace);
    set_logger(nullptr);
    // One call shows that formatting depends on the level alone, not on whether a logger is
    // installed.
    int calls = 0;
    info("desk", "{}", Counted{&calls}); // formed, then dropped without a crash
    EXPECT_EQ(calls, 1);
}

} // namespace
