// The page's resource operation: letting go of an object it made.
#include "platform/core/app/app_core.hpp"
#include "platform/core/app/services/json_args.hpp"
#include "platform/core/app/services/services.hpp"

namespace desk {

namespace {

class ResourcesService final : public Service {
  public:
    std::string_view identifier() const override { return "resources"; }

    std::optional<CommandResult> handle(const HostHandle& app, const CommandCall& call) override {
        if (call.operation != "close")
            return std::nullopt;
        auto rid = args::rid(call.args, "rid");
        if (!rid)
            return std::unexpected(rid.error());
        if (!app.core().resources().close(*rid))
            return std::unexpected("resource not found: " + std::to_string(*rid));
        return boost::json::value(nullptr);
    }
};

} // namespace

std::unique_ptr<Service> make_resources_service() {
    return std::make_unique<ResourcesService>();
}

} // namespace desk
