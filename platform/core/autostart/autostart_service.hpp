// The start-at-log-on service: set up during the build with its entry, registered in the
// application's state, and answering the page's three calls under the identifier "autostart".
#pragma once

#include "platform/core/app/service.hpp"
#include "platform/core/autostart/autostart.hpp"

#include <functional>
#include <memory>

namespace desk {

class AutostartService final : public Service {
  public:
    struct Builder {
        std::string entry_name;
        std::vector<std::string> arguments;

        Builder& name(std::string value) {
            entry_name = std::move(value);
            return *this;
        }
        Builder& arg(std::string value) {
            arguments.push_back(std::move(value));
            return *this;
        }
        // The service on the platform's registry and executable path.
        std::unique_ptr<AutostartService> build() const;
    };

    using ProgramPath = std::function<std::string()>;

    AutostartService(std::shared_ptr<registry::Registry> registry, ProgramPath program_path,
                     std::string entry_name, std::vector<std::string> arguments);

    std::string_view identifier() const override { return "autostart"; }
    // Takes the program path and registers the operations (as std::shared_ptr<Autostart>).
    std::expected<SetupFlow, std::string> setup(const HostHandle& app) override;
    std::optional<CommandResult> handle(const HostHandle& app, const CommandCall& call) override;

  private:
    std::shared_ptr<registry::Registry> registry_;
    ProgramPath program_path_;
    std::string entry_name_;
    std::vector<std::string> arguments_;
    std::shared_ptr<Autostart> autostart_;
};

} // namespace desk
