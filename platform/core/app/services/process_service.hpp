// The child-process service: the facility that starts programs beside the host, registered
// with the application. It holds no children of a page's own, since it offers a page nothing
// beyond opening a path, so at exit it has none to end.
#pragma once

#include "platform/core/app/service.hpp"
#include "platform/core/process/child_processes.hpp"

#include <memory>

namespace desk {

class ChildProcessService final : public Service {
  public:
    explicit ChildProcessService(std::shared_ptr<ChildProcesses> facility)
        : facility_(std::move(facility)) {}

    std::string_view identifier() const override { return "process"; }
    std::optional<CommandResult> handle(const HostHandle& app, const CommandCall& call) override;

  private:
    std::shared_ptr<ChildProcesses> facility_;
};

} // namespace desk
