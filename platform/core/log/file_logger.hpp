// A logger that appends each record as one line to one file, written at once from the thread
// that made it, and starts the file anew when it would grow past its maximum size. Several
// processes may log into the same file. A record never waits for another process: it is
// appended at the end of the file, measured by the file's real size after the write, and written
// again into the new file when another process has started the file anew under it. A file that
// another program moves aside keeps the records it took and is left for the name within a
// millisecond of writing; the mover is given a moment to make the new file before the logger
// makes it. Only a regular file is ever written: anything else at the name makes the records
// wait, as while the name is missing, and holds nothing up. Only a start of a new file, the
// take-back of a line cut short and the removal of a second name left by a process that died
// while starting the file anew try the file's lock, briefly. The logger deletes only the file it
// starts anew and second names of that file: a file of the user's at a second name stays.
#pragma once

#include "platform/core/log/append_file.hpp"
#include "platform/core/log/line_time.hpp"
#include "platform/core/log/log.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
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

    // Never fails: a record that cannot be written is kept, ahead of the next record's line,
    // until a write succeeds. The first failure after a success is reported on the standard
    // error stream, and so is the next success, with the number of records that waited.
    void log(const Record& record) override;

    const std::filesystem::path& path() const noexcept { return path_; }

    // Bytes of records not yet in the file; zero except after a failure.
    std::size_t pending_size() const;

  private:
    struct Token {};

  public:
    FileLogger(Token, FileLogConfig config, std::filesystem::path path);

  private:
    using Clock = std::chrono::steady_clock;

    // Sets `name_unusable_` when something other than a regular file stands at the name.
    std::expected<void, std::string> open_file();
    // Leaves open the file that the path leads to, with its real size as the byte count: another
    // process may have written to it, or started it anew, since this one last looked. A file that
    // another process has announced it is about to replace is not written to again: the new one
    // is waited for. True when the file open before is still the one open.
    std::expected<bool, std::string> look();
    // Looks again unless the last look is recent enough to vouch for the next write, and starts
    // the file anew when `incoming` bytes would take it past its maximum size and the lock can
    // be had at once. A process that holds the lock longer is not asked again for a while, and
    // records go on into the file meanwhile.
    std::expected<void, std::string> ready_for(std::size_t incoming);
    bool too_full_for(std::size_t incoming) const;
    bool near_full_for(std::size_t incoming) const;
    bool take_lock();
    void release_lock() noexcept;
    // After a write that the last look vouched for at `vouched`: whether it landed in the file
    // while the file still bore its name, or in a file moved aside, which keeps it.
    std::expected<bool, std::string> landed_named(Clock::time_point vouched);
    // The second name that the open file bears, if any.
    std::expected<const std::filesystem::path*, std::string> announced_as() const;
    // Removes, under the file's lock, the second names that a process which died while starting
    // the file anew left on it. True when there were such names, and all are gone.
    bool withdraw_stale_announcement();
    // Waits, within a bound, until the process that announced a new file has made it.
    void wait_for_replacement();
    // Closes the open file, which has lost its name, and gives a mover that may be about to
    // make the new file a moment to do so.
    void leave_renamed_file(const AppendFile::Status& status);
    // Under the lock, before a new start: removes second names left on the open file, and picks
    // a second name that nothing bears, if there is one.
    const std::filesystem::path* free_second_name();
    // Under the lock: deletes the file and opens the new one, which it leaves unlocked.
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

    // The old file's second name while it is replaced: the first of these that nothing else
    // bears, so that a file of the user's under one of them is never taken for it.
    static constexpr std::size_t second_name_count = 4;
    const std::array<std::filesystem::path, second_name_count> second_names_;

    mutable std::mutex mutex_;
    AppendFile file_;
    std::uint64_t byte_count_ = 0;  // the file's size as last measured, plus own writes
    std::uint64_t quiet_links_ = 1; // the open file's links when no new file is announced
    Clock::time_point looked_{};    // when the open file was last found unannounced
    Clock::time_point named_{};     // when the open file was last found bearing its name
    bool locked_ = false;           // the file's lock is held for the write under way
    std::optional<Clock::time_point> lock_busy_since_; // the first of the tries that failed since
    std::optional<Clock::time_point> lock_refused_;    // when a stranger was found holding it
    std::string pending_;
    std::deque<std::size_t> pending_lines_; // the size of each record's line in pending_
    bool fragment_in_file_ = false;         // the file ends with part of a line
    bool name_unusable_ = false;            // the name was last found to hold no regular file
    bool failing_ = false;                  // the last record could not be written
    std::size_t let_go_ = 0;                // pending lines let go while failing
};

} // namespace desk::log
