#include "platform/linux/process/process_record.hpp"

#include "platform/core/process/os_error.hpp"

// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>

#include <cerrno>
#include <csignal>

namespace desk::posix {

// Shells report an end by signal n as the status 128 + n; the engine's log line shows it so.
constexpr std::int32_t signal_exit_base = 128;

ChildExit child_exit(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED)
        return ChildExit{.code = info.si_status, .signal = std::nullopt};
    return ChildExit{.code = signal_exit_base + info.si_status, .signal = info.si_status};
}

std::expected<std::shared_ptr<ProcessRecord>, std::string> ProcessRecord::adopt(pid_t pid) {
    // Our own unreaped child: its id cannot have been reused yet.
    const int fd = ::pidfd_open(pid, 0);
    if (fd < 0)
        return std::unexpected(process::last_os_error_text());
    return std::make_shared<ProcessRecord>(pid, UniqueFd(fd));
}

ProcessRecord::~ProcessRecord() {
    siginfo_t info{};
    ::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG);
}

std::expected<ChildExit, std::string> ProcessRecord::wait_for_end() const {
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR)
            return std::unexpected(process::last_os_error_text());
    }
    return child_exit(info);
}

std::expected<void, std::string> ProcessRecord::kill() const {
    // A zombie still takes the signal without error; ESRCH means it is already reaped.
    if (::pidfd_send_signal(pidfd_.get(), SIGKILL, nullptr, 0) != 0 && errno != ESRCH)
        return std::unexpected(process::last_os_error_text());
    return {};
}

} // namespace desk::posix
