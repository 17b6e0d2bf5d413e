// The file logging service: configured once, then set up during the application build, it
// becomes the process's only logger and lets records up to its maximum level through.
#pragma once

#include "platform/core/log/file_logger.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace desk::log {

class FileLogService {
  public:
    FileLogService& base_name(std::string name);
    FileLogService& max_level(LevelFilter filter);
    FileLogService& time_zone(TimeZone zone);
    FileLogService& max_file_size(std::uint64_t bytes);
    FileLogService& rotation(Rotation rotation);

    // Creates `directory` with its parents, opens <directory>/<base name>.log for appending
    // (starting it anew when it is already at its maximum size), installs the logger and sets
    // the process-wide maximum level. On failure nothing is installed and logging stays as it
    // was.
    std::expected<std::shared_ptr<FileLogger>, std::string>
    setup(const std::filesystem::path& directory) const;

    const FileLogConfig& config() const noexcept { return config_; }

  private:
    FileLogConfig config_;
};

} // namespace desk::log
