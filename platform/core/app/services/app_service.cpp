// The page's application operations: what the application is, and its exit.
#include "platform/core/app/host_handle.hpp"
#include "platform/core/app/services/framework_services.hpp"
#include "platform/core/app/services/json_args.hpp"
#include "platform/core/app/services/services.hpp"

#include <boost/json/string.hpp>

namespace desk {

namespace {

CommandResult text(std::string_view value) {
    return boost::json::value(boost::json::string(value));
}

CommandResult unsupported(std::string_view operation, std::string_view where) {
    return std::unexpected(std::string(operation) + " is only available on " + std::string(where));
}

class AppService final : public Service {
  public:
    std::string_view identifier() const override { return "app"; }

    std::optional<CommandResult> handle(const HostHandle& app, const CommandCall& call) override {
        const std::string& op = call.operation;
        const auto& configuration = app.config();
        if (op == "version")
            return text(configuration.version.value_or(app.package_info().version.to_string()));
        if (op == "name")
            return text(configuration.product_name.value_or(app.package_info().name));
        if (op == "identifier")
            return text(configuration.identifier);
        if (op == "framework_version")
            return text(FRAMEWORK_VERSION);
        // Installed from the system's packages, or run from where it was built.
        if (op == "package_type")
            return text("deb");
        if (op == "supports_multiple_windows")
            return boost::json::value(true);
        if (op == "exit") {
            auto code = args::optional_whole<std::int32_t>(call.args, "code");
            if (!code)
                return std::unexpected(code.error());
            app.request_exit(code->value_or(0));
            return boost::json::value(nullptr);
        }
        // Application-wide events (the back button, for one) exist on mobile systems only.
        if (op == "register_listener" || op == "remove_listener")
            return unsupported(op, "Android");
        if (op == "show" || op == "hide" || op == "set_dock_visibility" ||
            op == "data_store_identifiers" || op == "remove_data_store")
            return unsupported(op, "macOS");
        return std::nullopt;
    }
};

} // namespace

std::unique_ptr<Service> make_app_service() {
    return std::make_unique<AppService>();
}

} // namespace desk
