// The child-process facility on Linux: posix_spawn with close-on-exec pipes, a reader thread per
// output pipe, a waiter thread per child, one thread that drains the pipes ended children left
// to their helpers, and programs found beside the host's executable.
#pragma once

#include "platform/core/process/child_processes.hpp"
#include "platform/core/runtime/async_runtime.hpp"
#include "platform/linux/process/pipe_drain.hpp"

#include <memory>

namespace desk::posix {

class PosixChildProcesses final : public ChildProcesses {
  public:
    // The tasks that receive the children's events run on `runtime`.
    explicit PosixChildProcesses(AsyncRuntime& runtime)
        : events_executor_(runtime.executor()), events_context_(runtime.context_share()) {}

    std::expected<std::filesystem::path, std::string>
    locate(std::string_view bare_name) const override;
    std::expected<SpawnedChild, std::string> spawn(const ChildCommand& command) override;
    std::expected<ChildExit, std::string> run(const ChildCommand& command) override;

  private:
    AsyncRuntime::executor_type events_executor_;
    std::shared_ptr<RuntimeContext> events_context_;
    // Shared with the readers, which hand it their pipes once their child has ended.
    std::shared_ptr<PipeDrain> drain_ = std::make_shared<PipeDrain>();
};

// A program given by a bare name: the host's directory first, then each directory of PATH;
// a name with a directory in it is taken as it is.
std::expected<std::filesystem::path, std::string> find_program(const std::filesystem::path& name);

} // namespace desk::posix
