/*
 * Each setter stores one setting in `config_` and returns the service, so calls chain; `setup`
 * opens a logger from a copy of those settings and, only when it opens, installs it and sets the
 * process-wide level.
 */
#include "platform/core/log/file_log.hpp"

#include <utility>

namespace desk::log {

FileLogService& FileLogService::base_name(std::string name) {
    config_.base_name = std::move(name);
    return *this;
}

FileLogService& FileLogService::max_level(LevelFilter filter) {
    config_.max_level = filter;
    return *this;
}

FileLogService& FileLogService::time_zone(TimeZone zone) {
    config_.time_zone = zone;
    return *this;
}

FileLogService& FileLogService::max_file_size(std::uint64_t bytes) {
    config_.max_file_size = bytes;
    return *this;
}

FileLogService& FileLogService::rotation(Rotation rotation) {
    config_.rotation = rotation;
    return *this;
}

std::expected<std::shared_ptr<FileLogger>, std::string>
FileLogService::setup(const std::filesystem::path& directory) const {
    // A copy, so `setup` stays const and `config_` keeps no directory.
    auto config = config_;
    config.directory = directory;
    auto logger = FileLogger::open(std::move(config));
    if (logger) {
        set_logger(*logger);
        // `config_` rather than `config`, which was moved into the logger.
        set_max_level(config_.max_level);
    }
    return logger;
}

} // namespace desk::log
