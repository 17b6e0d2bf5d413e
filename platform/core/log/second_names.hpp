// The second names that the log file bears while a process starts it anew, as its announcement to
// the other processes writing it: the old file takes the first of them that nothing else bears,
// so that a file of the user's under one of them is never taken for it, nor deleted.
#pragma once

#include "platform/core/log/append_file.hpp"

#include <array>
#include <expected>
#include <filesystem>
#include <string>

namespace desk::log {

class SecondNames {
  public:
    // The names of the file at `path`: `path` with ".old", ".old-2", ".old-3" or ".old-4" added.
    explicit SecondNames(const std::filesystem::path& path);

    // The second name that `file` bears, if any.
    std::expected<const std::filesystem::path*, std::string> borne_by(const AppendFile& file) const;

    // Removes, under the file's lock (taken here unless `locked`), the second names that a
    // process which died while starting the file anew left on it. True when there were such
    // names, and all are gone.
    bool withdraw_stale(AppendFile& file, bool locked) const;

    // Under the file's lock, before a new start: removes second names left on `file`, and picks
    // a second name that nothing bears, if there is one.
    const std::filesystem::path* free_one(AppendFile& file, bool locked) const;

  private:
    std::array<std::filesystem::path, 4> names_;
};

} // namespace desk::log
