// The system's local-time conversion on POSIX systems.
#include "platform/core/log/line_time.hpp"

namespace desk::log {

std::optional<ZonedTime> system_local_time(std::time_t at) {
    std::tm parts{};
    if (localtime_r(&at, &parts) == nullptr)
        return std::nullopt;
    return ZonedTime{CivilTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                               parts.tm_min, parts.tm_sec},
                     parts.tm_gmtoff};
}

} // namespace desk::log
