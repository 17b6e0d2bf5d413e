// A logger that appends each record as one line to one file, written at once from the thread
// that made it, and starts the file anew when it would grow past its maximum size. Several
// processes may log into the same file: each write, and each start of a new file, happens under
// the file's lock, measured by the file's real size, into the file that the path names then.
#pragma once

#include "platform/core/log/append_file.hpp"
#include "platform/core/log/line_time.hpp"
#include "platform/core/log/log.hpp"

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

namespace desk::log {

// What happens to a file that has reached its maximum size.
enum class Rotation {
    KeepOne, // deleted and started anew; no older file remains
};

struct FileLogConfig {
    std::filesystem::path directory;
    std::string base_name; // the file is <directory>/<base_name>.log
    LevelFilter max_level = LevelFilter::Info;
    TimeZone time_zone = TimeZone::Utc;
    std::uint64_t max_file_size = std::numeric_limits<std::uint64_t>::max();
    Rotation rotation = Rotation::KeepOne;
};

class FileLogger final : public Logger {
  public:
    // Creates the directory with its parents, opens the file for appending and, when it is
    // already at its maximum size or beyond, starts it anew. Does not install the logger.
    static std::expected<std::shared_ptr<FileLogger>, std::string> open(FileLogConfig config);

    // Never fails: a record that cannot be written is reported on the standard error stream
    // and kept, ahead of the next record's line, until a write succeeds.
    void log(const Record& record) override;

    const std::filesystem::path& path() const noexcept { return path_; }

    // Bytes of records not yet in the file; zero except after a failure.
    std::size_t pending_size() const;

  private:
    struct Token {};

  public:
    FileLogger(Token, FileLogConfig config, std::filesystem::path path);

  private:
    std::expected<void, std::string> open_file();
    // Leaves open, locked, the file that the path names now, with the byte count its real
    // size: another process may have written to it, or started it anew, since this one last did.
    std::expected<void, std::string> lock_named_file();
    // Whether the open file still bears its name, taking its real size as the byte count when
    // it does.
    std::expected<bool, std::string> is_named_file();
    // Deletes the locked file and leaves the new one open and locked.
    std::expected<void, std::string> rotate();
    // Writes what is pending followed by `line`; on failure every line not written whole stays
    // pending.
    std::expected<void, std::string> write_pending(std::string_view line);
    std::expected<void, AppendFile::WriteError> write_to_file(std::string_view bytes);
    // Removes the start of a line cut short from the end of the file; where that cannot be
    // done, the next write into this file ends it first.
    void take_back_fragment(std::size_t fragment);
    struct WholeLines {
        std::size_t lines = 0;
        std::size_t size = 0;
    };
    // The pending lines that the first `written` bytes of a write held whole.
    WholeLines whole_lines_within(std::size_t written) const;
    void keep_pending(std::string_view line);
    // Drops the oldest `lines` pending lines.
    void forget_lines(std::size_t lines);
    void keep_pending_within_limit();

    const FileLogConfig config_;
    const std::filesystem::path path_;

    mutable std::mutex mutex_;
    AppendFile file_;
    std::uint64_t byte_count_ = 0; // the file's size as measured under its lock, plus own writes
    std::string pending_;
    std::deque<std::size_t> pending_lines_; // the size of each record's line in pending_
    bool fragment_in_file_ = false;         // the file ends with part of a line
};

} // namespace desk::log
