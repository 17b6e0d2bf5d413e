#include "platform/core/autostart/autostart_service.hpp"

#include "platform/core/app/host_handle.hpp"

#include <boost/json/value.hpp>

namespace desk {

AutostartService::AutostartService(std::shared_ptr<registry::Registry> registry,
                                   ProgramPath program_path, std::string entry_name,
                                   std::vector<std::string> arguments)
    : registry_(std::move(registry)), program_path_(std::move(program_path)),
      entry_name_(std::move(entry_name)), arguments_(std::move(arguments)) {}

std::expected<SetupFlow, std::string> AutostartService::setup(const HostHandle& app) {
    autostart_ = std::make_shared<Autostart>(
        *registry_, StartupEntry{entry_name_, program_path_(), arguments_});
    app.state().manage(autostart_);
    return SetupFlow::Continue;
}

std::optional<CommandResult> AutostartService::handle(const HostHandle&, const CommandCall& call) {
    if (!autostart_)
        return CommandResult(std::unexpected(std::string("autostart service is not set up")));
    if (call.operation == "is_enabled") {
        auto on = autostart_->is_enabled();
        if (!on)
            return CommandResult(std::unexpected(on.error()));
        return CommandResult(boost::json::value(*on));
    }
    if (call.operation == "enable" || call.operation == "disable") {
        auto done = call.operation == "enable" ? autostart_->enable() : autostart_->disable();
        if (!done)
            return CommandResult(std::unexpected(done.error()));
        return CommandResult(boost::json::value(nullptr));
    }
    return std::nullopt;
}

} // namespace desk
