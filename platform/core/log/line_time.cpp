/*
 * Turns a time_t into calendar fields for a log line: UTC by chrono calendar arithmetic, or local
 * time when asked, given a conversion and an offset in range.
 */
#include "platform/core/log/line_time.hpp"

#include <chrono>
#include <cstdlib>

namespace desk::log {

CivilTime utc_time(std::time_t at) {
    using namespace std::chrono;
    // Calendar arithmetic on the proleptic Gregorian calendar cannot fail, unlike gmtime.
    const sys_seconds instant{seconds{at}};
    // Floor, not truncation: a time of -1 falls on 1969-12-31 at 23:59:59.
    const auto day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss clock{instant - day};
    return CivilTime{static_cast<int>(date.year()),
                     static_cast<int>(static_cast<unsigned>(date.month())),
                     static_cast<int>(static_cast<unsigned>(date.day())),
                     static_cast<int>(clock.hours().count()),
                     static_cast<int>(clock.minutes().count()),
                     static_cast<int>(clock.seconds().count())};
}

CivilTime line_time(std::time_t at, TimeZone zone, LocalConversion to_local) {
    if (zone == TimeZone::Local && to_local != nullptr) {
        if (const auto local = to_local(at);
            local && std::labs(local->utc_offset_seconds) <= max_utc_offset_seconds)
            return local->time;
    }
    // Also reached when the local conversion fails or its offset is out of range.
    return utc_time(at);
}

} // namespace desk::log
