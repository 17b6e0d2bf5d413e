#include "platform/core/app/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace desk {

void report_failure(std::string_view message, std::string_view thread) {
    std::string report = "thread '";
    report.append(thread).append("' failed: ").append(message).append("\n");
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
}

void fail_fatally(std::string_view message, std::string_view thread) {
    report_failure(message, thread);
    // Other threads may still hold resources: nothing is released, as on any crash.
    std::_Exit(FATAL_EXIT_CODE);
}

} // namespace desk
