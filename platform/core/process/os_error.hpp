// The one text form of a failed operating-system call: the system's message, then
// " (os error <code>)".
#pragma once

#include <string>

namespace desk::process {

// The text for an error code of the system's own numbering (errno on POSIX systems).
std::string os_error_text(int code);

// The text for the error the calling thread's last failed system call left behind.
std::string last_os_error_text();

} // namespace desk::process
