// Ending the process on a failure the program cannot go on from: the failure report on the
// standard error stream, then exit code 101, without unwinding or clean-up.
#pragma once

#include <string_view>

namespace desk {

inline constexpr int FATAL_EXIT_CODE = 101;

// Writes the failure report "thread '<thread>' failed: <message>" to the standard error stream.
void report_failure(std::string_view message, std::string_view thread = "main");

// The report, then the process ends with FATAL_EXIT_CODE.
[[noreturn]] void fail_fatally(std::string_view message, std::string_view thread = "main");

} // namespace desk
