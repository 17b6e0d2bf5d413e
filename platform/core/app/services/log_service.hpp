// The logging service: set up during the build, it opens the log file in the application's log
// directory and becomes the process's logger. A page may write records through it.
#pragma once

#include "platform/core/app/service.hpp"
#include "platform/core/log/file_log.hpp"

namespace desk {

class LogService final : public Service {
  public:
    explicit LogService(log::FileLogService configuration);

    std::string_view identifier() const override { return "log"; }
    // Fails when the log directory cannot be resolved or created, or the file cannot be opened.
    std::expected<SetupFlow, std::string> setup(const HostHandle& app) override;
    std::optional<CommandResult> handle(const HostHandle& app, const CommandCall& call) override;

  private:
    log::FileLogService configuration_;
    std::shared_ptr<log::FileLogger> logger_;
};

} // namespace desk
