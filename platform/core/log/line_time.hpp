// The calendar time written at the start of a log line: local time when the system can give a
// sensible one, UTC otherwise, to the whole second.
#pragma once

#include <ctime>
#include <optional>

namespace desk::log {

enum class TimeZone { Utc, Local };

struct CivilTime {
    int year;
    int month; // 1 to 12
    int day;   // 1 to 31
    int hour;  // 0 to 23
    int minute;
    int second;

    bool operator==(const CivilTime&) const = default;
};

struct ZonedTime {
    CivilTime time;
    long utc_offset_seconds; // east of UTC
};

// Converts with the system's current time-zone rules; empty when the conversion fails.
using LocalConversion = std::optional<ZonedTime> (*)(std::time_t);
std::optional<ZonedTime> system_local_time(std::time_t at);

// Never fails, for any time_t.
CivilTime utc_time(std::time_t at);

// The largest offset from UTC accepted from a conversion; anything further is taken as a fault.
inline constexpr long max_utc_offset_seconds = 25 * 3600 + 59 * 60 + 59;

// Local time through `to_local` when `zone` is Local, falling back silently to UTC when the
// conversion fails or gives an offset beyond max_utc_offset_seconds either way.
CivilTime line_time(std::time_t at, TimeZone zone, LocalConversion to_local = system_local_time);

} // namespace desk::log
