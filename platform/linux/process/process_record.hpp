// One started child process, shared by its handle and its waiter thread. The process is not
// reaped while the record lives: after its end it stays a zombie, so its id cannot be given to
// another process while anyone may still use it (to signal it, or to pass it to taskkill).
#pragma once

#include "platform/core/process/child_event.hpp"
#include "platform/linux/process/unique_fd.hpp"

#include <sys/types.h>
#include <sys/wait.h>

#include <expected>
#include <memory>
#include <string>

namespace desk::posix {

// How a child ended, from what waitid reported of it.
ChildExit child_exit(const siginfo_t& info);

class ProcessRecord {
  public:
    // Takes charge of a child just started by this process.
    static std::expected<std::shared_ptr<ProcessRecord>, std::string> adopt(pid_t pid);

    ProcessRecord(pid_t pid, UniqueFd pidfd) noexcept : pid_(pid), pidfd_(std::move(pidfd)) {}
    ProcessRecord(const ProcessRecord&) = delete;
    ProcessRecord& operator=(const ProcessRecord&) = delete;
    // Reaps the process if it has ended.
    ~ProcessRecord();

    pid_t pid() const noexcept { return pid_; }

    // Waits without a time limit until the process has ended; gives how it ended.
    std::expected<ChildExit, std::string> wait_for_end() const;

    // SIGKILL. A process that has already ended counts as killed.
    std::expected<void, std::string> kill() const;

  private:
    pid_t pid_;
    UniqueFd pidfd_;
};

} // namespace desk::posix
