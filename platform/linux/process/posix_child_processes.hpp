// The child-process facility on Linux: posix_spawn with close-on-exec pipes, a reader thread per
// output pipe, a waiter thread per child, and programs found beside the host's executable.
#pragma once

#include "platform/core/process/child_processes.hpp"
#include "platform/core/runtime/async_runtime.hpp"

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
};

// A program given by a bare name: the host's directory first, then each directory of PATH;
// a name with a directory in it is taken as it is.
std::expected<std::filesystem::path, std::string> find_program(const std::filesystem::path& name);

} // namespace desk::posix
