#include "platform/core/app/paths.hpp"

#include <cstdlib>
#include <system_error>

namespace desk {

namespace {

std::optional<std::string> process_variable(std::string_view name) {
    if (const char* value = std::getenv(std::string(name).c_str()))
        return std::string(value);
    return std::nullopt;
}

} // namespace

Paths::Paths(std::string identifier, Environment environment)
    : identifier_(std::move(identifier)),
      environment_(environment ? std::move(environment) : Environment(process_variable)) {}

std::expected<std::filesystem::path, std::string> Paths::xdg_dir(std::string_view variable,
                                                                 std::string_view fallback) const {
    // The base-directory rules ignore relative values: they would depend on the working directory.
    if (auto value = environment_(variable); value && !value->empty() && value->front() == '/')
        return std::filesystem::path(*value);
    auto home = environment_("HOME");
    if (!home || home->empty() || home->front() != '/')
        return std::unexpected(std::string("neither $") + std::string(variable) +
                               " nor $HOME is an absolute path");
    return std::filesystem::path(*home) / fallback;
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
