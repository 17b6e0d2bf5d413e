// What the log says on the standard error stream when it cannot write its file, and once it
// can again. Each report is one write, so that reports from several threads do not mix.
#pragma once

#include "platform/core/log/log.hpp"

#include <cstddef>
#include <string_view>

namespace desk::log {

// The first record of a run of failures: its line, the record, the error, and the bytes kept.
void report_failure(std::string_view line, const Record& record, std::string_view error,
                    std::size_t pending);

// The first success after them, with the number of records that waited and of those let go.
void report_recovery(std::size_t waited, std::size_t let_go);

} // namespace desk::log
