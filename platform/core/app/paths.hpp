// The per-user directories the application works in, resolved the way the desktop expects them.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace desk {

class Paths {
  public:
    using Environment = std::function<std::optional<std::string>(std::string_view)>;

    // `identifier` names the application's own folder inside the shared ones
    // ("com.example.app"). `environment` is how variables are read (the process's by default).
    explicit Paths(std::string identifier, Environment environment = {});

    // The machine-local data folder ($XDG_DATA_HOME, else ~/.local/share).
    std::expected<std::filesystem::path, std::string> local_data_dir() const;
    // The roaming data folder: follows the user between machines ($XDG_CONFIG_HOME, else
    // ~/.config).
    std::expected<std::filesystem::path, std::string> roaming_data_dir() const;
    // The folder of the running executable.
    std::expected<std::filesystem::path, std::string> executable_dir() const;

    // The application's own folders inside the two above: <folder>/<identifier>.
    std::expected<std::filesystem::path, std::string> app_local_data_dir() const;
    std::expected<std::filesystem::path, std::string> app_data_dir() const;
    // Where the log files go: <local data>/<identifier>/logs.
    std::expected<std::filesystem::path, std::string> app_log_dir() const;

    const std::string& identifier() const { return identifier_; }

  private:
    std::expected<std::filesystem::path, std::string> xdg_dir(std::string_view variable,
                                                              std::string_view fallback) const;

    std::string identifier_;
    Environment environment_;
};

} // namespace desk
