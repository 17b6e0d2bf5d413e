// The text of one log line: "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message\n".
#pragma once

#include "platform/core/log/line_time.hpp"
#include "platform/core/log/log.hpp"

#include <fmt/format.h>

namespace desk::log {

// Appends the line, its line feed included, to `out`. The message is written as it is:
// line feeds inside it continue on the following lines, unmarked.
void append_line(fmt::memory_buffer& out, const CivilTime& time, const Record& record);

} // namespace desk::log
