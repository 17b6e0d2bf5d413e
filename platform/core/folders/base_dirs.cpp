/*
 * Resolves per-user base folders from variables read through an Environment, which callers can
 * replace with a fixed set of variables instead of the process's own.
 */
#include "platform/core/folders/base_dirs.hpp"

#include <cstdlib>

namespace desk::folders {

std::optional<std::string> process_environment(std::string_view name) {
    if (const char* value = std::getenv(std::string(name).c_str()))
        return std::string(value);
    return std::nullopt;
}

std::expected<std::filesystem::path, std::string>
base_dir(std::string_view variable, std::string_view fallback, const Environment& environment) {
    // An empty or relative value, such as "config", is passed over rather than refused; only $HOME
    // can make the call fail.
    if (auto value = environment(variable); value && !value->empty() && value->front() == '/')
        return std::filesystem::path(*value);
    auto home = environment("HOME");
    if (!home || home->empty() || home->front() != '/')
        return std::unexpected(std::string("neither $") + std::string(variable) +
                               " nor $HOME is an absolute path");
    return std::filesystem::path(*home) / fallback;
}

std::expected<std::filesystem::path, std::string> config_home(const Environment& environment) {
    return base_dir("XDG_CONFIG_HOME", ".config", environment);
}

} // namespace desk::folders
