// Small fixtures for the logging tests: a scratch directory, whole-file reads, and a capture
// of the standard error stream at the descriptor level, where the log's reports go.
#pragma once

#include "platform/core/log/file_logger.hpp"
#include "platform/core/log/log.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace desk::log::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

class StderrCapture {
  public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string text() const;

  private:
    TempDir dir_;
    int saved_ = -1;
};

// Puts the process-wide logging state back as a fresh process has it.
struct ResetLogging {
    ~ResetLogging() {
        set_logger(nullptr);
        set_max_level(LevelFilter::Off);
    }
};

// "[YYYY-MM-DD][HH:MM:SS]" is 22 bytes; the rest of a line is known from its record.
inline constexpr std::size_t time_items_size = 22;

inline std::size_t line_size(std::string_view level, std::string_view target,
                             std::string_view message) {
    return time_items_size + level.size() + 2 + target.size() + 2 + 1 + message.size() + 1;
}

// How far past its limit a file that several processes write at once may grow.
inline constexpr std::uint64_t few_lines = 4096;

// The line without its time items, which depend on the clock.
inline std::string line_after_time(std::string_view level, std::string_view target,
                                   std::string_view message) {
    return "[" + std::string(level) + "][" + std::string(target) + "] " + std::string(message) +
           "\n";
}

// A logger of <directory>/app.log with times in UTC; null, with the test failed, when it cannot
// be set up.
std::shared_ptr<FileLogger> open_app_log(const std::filesystem::path& directory,
                                         std::uint64_t max_file_size);

void info_to(FileLogger& logger, std::string_view message);

// The file's lines with their time items taken out.
std::string without_times(std::string_view text);

} // namespace desk::log::test
