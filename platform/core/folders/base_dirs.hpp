// The user's base folders as the desktop's base-directory rules name them: a variable such as
// $XDG_CONFIG_HOME when it holds an absolute path, else a fixed folder under $HOME. Every part
// that stores something per user resolves its folder here, so that none of them writes where
// another would not look.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace desk::folders {

// How a variable is read: its value, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view)>;

// The process's own variables.
std::optional<std::string> process_environment(std::string_view name);

// $`variable` when absolute; else $HOME joined with `fallback` when $HOME is absolute; else an
// error saying so. A relative value would depend on the working directory, and an unset $HOME
// on nothing at all, so neither ever stands in for the user's folder.
std::expected<std::filesystem::path, std::string>
base_dir(std::string_view variable, std::string_view fallback,
         const Environment& environment = process_environment);

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
std::expected<std::filesystem::path, std::string>
config_home(const Environment& environment = process_environment);

} // namespace desk::folders
