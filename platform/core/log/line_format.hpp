// The text of one log line: "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message\n".
#pragma once

#include "platform/core/log/line_time.hpp"
#include "platform/core/log/log.hpp"

#include <fmt/format.h>

namespace desk::log {

// "[YYYY-MM-DD][HH:MM:SS]", zero-filled; a year takes at least four digits.
void append_time_items(fmt::memory_buffer& out, const CivilTime& time);

// The whole line, its line feed included: the time items, then "[LEVEL][target] message\n".
// The target and the message are written as they are: line feeds inside a message continue on
// the following lines, unmarked, and braces are not placeholders. Only the characters that
// would let a text from outside pass for another record or steer a reader's terminal are
// written as visible escapes: the C0 controls but tab and line feed ("\r" for a carriage
// return, "\x1b" for the others, in two lowercase hex digits), DEL ("\x7f"), the C1 controls
// U+0080 to U+009F and the separators U+2028 and U+2029 ("\u0085", "\u2028"). A backslash
// stands for itself, so that a text without those characters, a Windows path for one, is
// written byte for byte as before: the escapes are for the reader's eyes, not a code to undo,
// and "\x1b" in the file may have been those four characters. Bytes that are not UTF-8 pass
// as they are: a UTF-8 reader shows them as invalid, never as a control.
void append_line(fmt::memory_buffer& out, const CivilTime& time, const Record& record);

// The same, with the time items already formed.
void append_line(fmt::memory_buffer& out, std::string_view time_items, const Record& record);

// The time items of the current second in `zone`, formed once a second on each thread: the
// view lasts until the thread's next call.
std::string_view time_items_now(TimeZone zone);

} // namespace desk::log
