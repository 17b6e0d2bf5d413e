#include "platform/linux/process/host_executable.hpp"

#include "platform/core/process/os_error.hpp"

#include <system_error>

namespace desk::posix {

namespace {

std::expected<std::filesystem::path, std::string> resolve() {
    std::error_code error;
    auto path = std::filesystem::canonical("/proc/self/exe", error);
    if (error)
        return std::unexpected(process::os_error_text(error.value()));
    return path;
}

} // namespace

const std::expected<std::filesystem::path, std::string>& host_executable() {
    // Resolved once: a later rename or deletion of the file must not move where programs
    // beside the host are looked for.
    static const auto resolved = resolve();
    return resolved;
}

} // namespace desk::posix
