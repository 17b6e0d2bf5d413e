#include "platform/core/app/paths.hpp"

#include "platform/core/folders/base_dirs.hpp"

#include <system_error>

namespace desk {

Paths::Paths(std::string identifier, Environment environment)
    : identifier_(std::move(identifier)),
      environment_(environment ? std::move(environment)
                               : Environment(folders::process_environment)) {}

std::expected<std::filesystem::path, std::string> Paths::xdg_dir(std::string_view variable,
                                                                 std::string_view fallback) const {
    return folders::base_dir(variable, fallback, environment_);
}

std::expected<std::filesystem::path, std::string> Paths::local_data_dir() const {
    return xdg_dir("XDG_DATA_HOME", ".local/share");
}

std::expected<std::filesystem::path, std::string> Paths::roaming_data_dir() const {
    return xdg_dir("XDG_CONFIG_HOME", ".config");
}

std::expected<std::filesystem::path, std::string> Paths::executable_dir() const {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::unexpected(error.message() + " (os error " + std::to_string(error.value()) +
                               ")");
    return self.parent_path();
}

std::expected<std::filesystem::path, std::string> Paths::app_local_data_dir() const {
    auto base = local_data_dir();
    return base ? std::expected<std::filesystem::path, std::string>(*base / identifier_) : base;
}

std::expected<std::filesystem::path, std::string> Paths::app_data_dir() const {
    auto base = roaming_data_dir();
    return base ? std::expected<std::filesystem::path, std::string>(*base / identifier_) : base;
}

std::expected<std::filesystem::path, std::string> Paths::app_log_dir() const {
    auto base = app_local_data_dir();
    return base ? std::expected<std::filesystem::path, std::string>(*base / "logs") : base;
}

} // namespace desk
