#include "platform/core/log/line_format.hpp"

#include <iterator>

namespace desk::log {

void append_line(fmt::memory_buffer& out, const CivilTime& time, const Record& record) {
    fmt::format_to(std::back_inserter(out), "[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] ",
                   time.year, time.month, time.day, time.hour, time.minute, time.second,
                   level_name(record.level), record.target);
    // Appended apart so that braces in the message are never read as placeholders.
    out.append(record.message);
    out.push_back('\n');
}

} // namespace desk::log
