#include "platform/core/log/line_format.hpp"
#include "platform/core/log/line_time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using namespace desk::log;

std::string line_of(const CivilTime& time, Level level, std::string_view target,
                    std::string_view message) {
    fmt::memory_buffer out;
    append_line(out, time, Record{level, target, message});
    return fmt::to_string(out);
}

TEST(LogLine, IsWrittenByteForByte) {
    struct Case {
        const char* name;
        CivilTime time;
        Level level;
        std::string_view target;
        std::string_view message;
        std::string_view line;
    };
    const Case cases[] = {
        {"the host's first-launch record",
         {2025, 3, 7, 9, 5, 2},
         Level::Info,
         "vantorel_dudivu_lib",
         "[app] démarrage avec Windows activé (premier lancement)",
         "[2025-03-07][09:05:02][INFO][vantorel_dudivu_lib] [app] démarrage avec Windows activé "
         "(premier lancement)\n"},
        {"zero-filled fields",
         {987, 1, 2, 0, 0, 9},
         Level::Warn,
         "desk",
         "x",
         "[0987-01-02][00:00:09][WARN][desk] x\n"},
        {"a year of five digits",
         {12345, 12, 31, 23, 59, 59},
         Level::Error,
         "desk",
         "x",
         "[12345-12-31][23:59:59][ERROR][desk] x\n"},
        {"braces and line feeds pass unchanged",
         {2024, 2, 29, 12, 0, 0},
         Level::Info,
         "t",
         "{} {0}\nnext",
         "[2024-02-29][12:00:00][INFO][t] {} {0}\nnext\n"},
        {"an empty message keeps its blank",
         {2024, 2, 29, 12, 0, 0},
         Level::Error,
         "t",
         "",
         "[2024-02-29][12:00:00][ERROR][t] \n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line_of(c.time, c.level, c.target, c.message), c.line) << c.name;
}

// Text that came from outside cannot pass for another record nor steer the terminal of someone
// reading the file: its controls are written as visible escapes. Whatever else it holds is
// written byte for byte, backslashes included.
TEST(LogLine, ControlsAreWrittenAsVisibleEscapes) {
    using namespace std::string_literals;
    const CivilTime time{2025, 3, 7, 9, 5, 2};
    const std::string forged = "[2025-03-07][09:05:02][ERROR][vantorel_dudivu_lib] [app] faux";
    const std::pair<std::string, std::string> cases[] = {
        // A carriage return, then a record's prefix: under tail -f the forged record would hide
        // the real one.
        {"ok\r" + forged, "ok\\r" + forged},
        {"\x1b[2J\x1b[Hclear", "\\x1b[2J\\x1b[Hclear"},
        {"nul\0bel\avt\vff\fbs\b"s, "nul\\x00bel\\x07vt\\x0bff\\x0cbs\\x08"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        // C1 controls: NEL, the single-byte CSI, and the ends of the range.
        {"a\u0085b\u009b2J\u0080\u009f", "a\\u0085b\\u009b2J\\u0080\\u009f"},
        {"line\u2028separator\u2029paragraph", "line\\u2028separator\\u2029paragraph"},
        // Their neighbours stand for themselves.
        {"tab\tkept, \u00a0\u00ab\u00bb \u2027\u202a\u00e9",
         "tab\tkept, \u00a0\u00ab\u00bb \u2027\u202a\u00e9"},
        {"C:\\moteur\\x1b\\r\\u2028", "C:\\moteur\\x1b\\r\\u2028"},
        // Bytes that are not UTF-8 are no control to a UTF-8 reader, and pass as they are.
        {"\x9b\xc2 \xe2\x80", "\x9b\xc2 \xe2\x80"},
        {"cut short\xc2", "cut short\xc2"},
    };
    for (const auto& [message, written] : cases) {
        EXPECT_EQ(line_of(time, Level::Info, "t", message),
                  "[2025-03-07][09:05:02][INFO][t] " + written + "\n")
            << message;
        EXPECT_EQ(line_of(time, Level::Warn, message, "m"),
                  "[2025-03-07][09:05:02][WARN][" + written + "] m\n")
            << "as the target: " << message;
    }
}

TEST(LogLine, UtcCalendarFromSeconds) {
    const std::pair<std::time_t, CivilTime> cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59}},
        {1741338302, {2025, 3, 7, 9, 5, 2}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
    };
    for (const auto& [at, expected] : cases)
        EXPECT_EQ(utc_time(at), expected) << at;
}

// Conversions standing in for the system's, each giving a fixed answer.
std::optional<ZonedTime> fails(std::time_t) {
    return std::nullopt;
}
constexpr CivilTime shifted{2025, 3, 7, 10, 5, 2};
template <long Offset> std::optional<ZonedTime> offset_by(std::time_t) {
    return ZonedTime{shifted, Offset};
}

TEST(LogLine, LocalTimeFallsBackToUtcSilently) {
    constexpr std::time_t at = 1741338302; // 2025-03-07 09:05:02 UTC
    const CivilTime utc{2025, 3, 7, 9, 5, 2};
    struct Case {
        const char* name;
        TimeZone zone;
        LocalConversion conversion;
        CivilTime expected;
    };
    const Case cases[] = {
        {"a working conversion", TimeZone::Local, offset_by<3600>, shifted},
        {"the conversion fails", TimeZone::Local, fails, utc},
        {"offset at the east bound", TimeZone::Local, offset_by<max_utc_offset_seconds>, shifted},
        {"offset at the west bound", TimeZone::Local, offset_by<-max_utc_offset_seconds>, shifted},
        {"offset past the east bound", TimeZone::Local, offset_by<max_utc_offset_seconds + 1>, utc},
        {"offset past the west bound", TimeZone::Local, offset_by<-max_utc_offset_seconds - 1>,
         utc},
        {"UTC asked for", TimeZone::Utc, offset_by<3600>, utc},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line_time(at, c.zone, c.conversion), c.expected) << c.name;
}

// The system's own conversion follows the time-zone rules of the environment.
TEST(LogLine, SystemLocalTimeFollowsTheZoneRules) {
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    constexpr std::time_t at = 1741338302;
    const std::pair<const char*, CivilTime> cases[] = {
        {"UTC0", {2025, 3, 7, 9, 5, 2}},
        {"CET-1", {2025, 3, 7, 10, 5, 2}},
        {"XST+11", {2025, 3, 6, 22, 5, 2}},
    };
    for (const auto& [zone, expected] : cases) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        EXPECT_EQ(line_time(at, TimeZone::Local), expected) << zone;
    }
    if (saved)
        ::setenv("TZ", previous.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace
