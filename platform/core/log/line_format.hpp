// The text of one log line: "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message\n".
#pragma once

#include "platform/core/log/line_time.hpp"
#include "platform/core/log/log.hpp"

#include <fmt/format.h>

namespace desk::log {

// "[YYYY-MM-DD][HH:MM:SS]", zero-filled; a year takes at least four digits.
void append_time_items(fmt::memory_buffer& out, const CivilTime& time);

// The whole line, its line feed included: the time items, then "[LEVEL][target] message\n".
// The message is written as it is: line feeds inside it continue on the following lines,
// unmarked, and braces are not placeholders.
void append_line(fmt::memory_buffer& out, const CivilTime& time, const Record& record);

// The same, with the time items already formed.
void append_line(fmt::memory_buffer& out, std::string_view time_items, const Record& record);

} // namespace desk::log
