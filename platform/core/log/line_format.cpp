#include "platform/core/log/line_format.hpp"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace desk::log {
namespace {

// Lines are written on every record's path, so the fixed-width fields skip format parsing.
char* two_digits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
    return at + 2;
}

// How many bytes at the start of `text` make one character that is written as an escape: one
// for a C0 control other than tab and line feed, or DEL; two for a C1 control in UTF-8; three
// for U+2028 or U+2029. Zero when the first byte stands for itself.
std::size_t escaped_size(std::string_view text) {
    const auto byte = [&text](std::size_t at) {
        return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u;
    };
    const unsigned first = byte(0);
    if ((first < 0x20 && first != '\t' && first != '\n') || first == 0x7f)
        return 1;
    if (first == 0xc2 && byte(1) >= 0x80 && byte(1) <= 0x9f)
        return 2;
    if (first == 0xe2 && byte(1) == 0x80 && (byte(2) == 0xa8 || byte(2) == 0xa9))
        return 3;
    return 0;
}

// Where the first character to escape starts, or the size of `text` when it has none. Only the
// lead bytes are looked for, so that a line of plain text costs a scan and nothing more.
std::size_t first_escaped(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte < 0x20 || byte == 0x7f || byte == 0xc2 || byte == 0xe2) &&
            escaped_size(text.substr(at)) != 0)
            return at;
    }
    return text.size();
}

void append_escaped(fmt::memory_buffer& out, std::string_view text) {
    for (std::size_t at = first_escaped(text); at < text.size(); at = first_escaped(text)) {
        out.append(text.data(), text.data() + at);
        text.remove_prefix(at);
        const std::size_t size = escaped_size(text);
        const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        if (size == 1 && byte(0) == '\r')
            out.append(std::string_view("\\r"));
        else if (size == 1)
            fmt::format_to(fmt::appender(out), "\\x{:02x}", byte(0));
        else if (size == 2)
            fmt::format_to(fmt::appender(out), "\\u{:04x}", byte(1));
        else
            fmt::format_to(fmt::appender(out), "\\u{:04x}", 0x2000u + byte(2) - 0x80u);
        text.remove_prefix(size);
    }
    out.append(text.data(), text.data() + text.size());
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
    if (first_escaped(record.target) != record.target.size() ||
        first_escaped(record.message) != record.message.size()) {
        out.append(time_items);
        fmt::format_to(fmt::appender(out), "[{}][", level);
        append_escaped(out, record.target);
        out.append(std::string_view("] "));
        append_escaped(out, record.message);
        out.push_back('\n');
        return;
    }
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

// A local-time conversion and the formatting of its items cost more than writing a short
// line, and most records of a thread fall in the same second as its previous one. Lines show
// whole seconds, so the system's cheap seconds clock is enough.
std::string_view time_items_now(TimeZone zone) {
    struct Cached {
        std::time_t second = 0;
        TimeZone zone = TimeZone::Utc;
        bool valid = false;
        char text[32] = {};
        std::size_t size = 0;
    };
    thread_local Cached cached;
    const std::time_t now = std::time(nullptr);
    if (!cached.valid || cached.second != now || cached.zone != zone) {
        fmt::memory_buffer items;
        append_time_items(items, line_time(now, zone));
        cached.size = std::min(items.size(), sizeof cached.text);
        std::copy_n(items.data(), cached.size, cached.text);
        cached.second = now;
        cached.zone = zone;
        cached.valid = true;
    }
    return {cached.text, cached.size};
}

} // namespace desk::log
