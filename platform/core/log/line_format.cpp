#include "platform/core/log/line_format.hpp"

#include <cstring>

namespace desk::log {
namespace {

// Lines are written on every record's path, so the fixed-width fields skip format parsing.
char* two_digits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
    return at + 2;
}

} // namespace

void append_time_items(fmt::memory_buffer& out, const CivilTime& time) {
    if (time.year < 0 || time.year > 9999) {
        fmt::format_to(fmt::appender(out), "[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}]", time.year,
                       time.month, time.day, time.hour, time.minute, time.second);
        return;
    }
    char text[] = "[YYYY-MM-DD][HH:MM:SS]";
    char* at = two_digits(text + 1, time.year / 100);
    two_digits(at, time.year % 100);
    two_digits(text + 6, time.month);
    two_digits(text + 9, time.day);
    two_digits(text + 13, time.hour);
    two_digits(text + 16, time.minute);
    two_digits(text + 19, time.second);
    out.append(text, text + sizeof text - 1);
}

void append_line(fmt::memory_buffer& out, std::string_view time_items, const Record& record) {
    const auto level = level_name(record.level);
    const std::size_t start = out.size();
    out.resize(start + time_items.size() + level.size() + record.target.size() +
               record.message.size() + 6);
    char* at = out.data() + start;
    const auto put = [&at](std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    };
    put(time_items);
    put("[");
    put(level);
    put("][");
    put(record.target);
    put("] ");
    put(record.message);
    put("\n");
}

void append_line(fmt::memory_buffer& out, const CivilTime& time, const Record& record) {
    fmt::memory_buffer time_items;
    append_time_items(time_items, time);
    append_line(out, std::string_view(time_items.data(), time_items.size()), record);
}

} // namespace desk::log
