#include "platform/core/process/os_error.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace desk::process {

std::string os_error_text(int code) {
    char buffer[256];
    // The GNU strerror_r returns the message, which may or may not be in `buffer`.
    const char* message = ::strerror_r(code, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", message, code);
}

std::string last_os_error_text() {
    return os_error_text(errno);
}

} // namespace desk::process
