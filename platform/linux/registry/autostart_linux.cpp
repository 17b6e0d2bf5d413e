// The start-at-log-on service's platform parts on Linux: the registry with its "Run" keys in the
// XDG autostart folders, and the running executable's path as the kernel reports it.
#include "platform/core/autostart/autostart_service.hpp"
#include "platform/linux/registry/autostart_registry.hpp"

#include <filesystem>

namespace desk {

std::unique_ptr<AutostartService> AutostartService::Builder::build() const {
    auto registry = std::make_shared<registry::AutostartRegistry>(
        registry::AutostartRegistry::from_environment());
    auto program_path = [] {
        std::error_code ec;
        auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : path.string();
    };
    return std::make_unique<AutostartService>(std::move(registry), program_path, entry_name,
                                              arguments);
}

} // namespace desk
