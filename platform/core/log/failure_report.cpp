#include "platform/core/log/failure_report.hpp"

#include <fmt/format.h>

#include <unistd.h>

namespace desk::log {
namespace {

std::string_view without_line_feed(std::string_view line) {
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    return line;
}

// One write, so that reports from several threads do not mix; if it fails there is nowhere
// left to tell.
void write_report(const fmt::memory_buffer& report) {
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, report.data(), report.size());
}

} // namespace

// Nobody else would hear of the failure: the log itself is what failed. Only the first record
// of a run of failures is reported; while a disk stays full, one report per record would fill
// whatever keeps the standard error stream.
void report_failure(std::string_view line, const Record& record, std::string_view error,
                    std::size_t pending) {
    fmt::memory_buffer report;
    fmt::format_to(fmt::appender(report),
                   "Error performing logging.\n"
                   "  line: {}\n"
                   "  record: level {}, target \"{}\", message \"{}\"\n"
                   "  error: {}\n"
                   "  kept for the next write: {} bytes\n"
                   "  the records that follow wait too, unreported, until a write succeeds\n",
                   without_line_feed(line), level_name(record.level), record.target, record.message,
                   error, pending);
    write_report(report);
}

void report_recovery(std::size_t waited, std::size_t let_go) {
    fmt::memory_buffer report;
    fmt::format_to(fmt::appender(report), "Logging works again: {} records that waited are written",
                   waited);
    if (let_go > 0)
        fmt::format_to(fmt::appender(report),
                       "; {} older ones were let go, as they would not fit in the file together",
                       let_go);
    fmt::format_to(fmt::appender(report), ".\n");
    write_report(report);
}

} // namespace desk::log
