// A logger that appends each record as one line to one file, written at once from the thread
// that made it, and starts the file anew when it would grow past its maximum size. Several
// processes may log into the same file. A record never waits for another process: it is
// appended at the end of the file, measured by the file's real size, and written again into the
// new file when another process has started the file anew under it. A file that another program
// moves aside keeps the records it took and is left for the name within a millisecond of
// writing; the mover is given a moment to make the new file before the logger makes it. Only a
// regular file is ever written: anything else at the name makes the records wait, as while the
// name is missing, and holds nothing up. No thread waits holding the logger's lock: while the
// mover has its moment, or a new start of the file is under way, records wait as pending lines
// and one thread sees the wait out. Only a start of a new file, the take-back of a line cut short
// and the removal of a second name left by a process that died while starting the file anew take
// the file's lock, when it is free. The logger deletes only the file it starts anew and second
// names of that file: a file of the user's at a second name stays.
#pragma once

#include "platform/core/log/append_file.hpp"
#include "platform/core/log/line_time.hpp"
#include "platform/core/log/log.hpp"
#include "platform/core/log/pending_lines.hpp"
#include "platform/core/log/second_names.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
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
    // error stream, and so is the next success, with the number of records that waited. While
    // the mover of the file has its moment, or a new start of the file is under way, the first
    // record waits for its end and then writes those that came meanwhile, whose calls return at
    // once.
    void log(const Record& record) override;

    const std::filesystem::path& path() const noexcept { return path_; }

    // Bytes of records not yet in the file; zero except after a failure or during a wait.
    std::size_t pending_size() const;

  private:
    struct Token {};

  public:
    FileLogger(Token, FileLogConfig config, std::filesystem::path path);

  private:
    using Clock = std::chrono::steady_clock;

    // Where the logger stands with the file at its name. Each wait is a state with its end in
    // `until_`: records that come meanwhile wait as pending lines, and one thread sees the wait
    // out without the logger's lock. That thread alone touches the file and the state until it
    // is done; the others only add their lines, under the lock.
    enum class State {
        Writing,        // the open file bears the name, or is about to be opened at it
        NameTaken,      // something other than a regular file stands at the name
        MoverTime,      // the open file was moved aside: the name is left to the mover a moment
        LockBusy,       // another host holds the lock of a full file, about to start it anew
        NewFileAwaited, // another host has announced that it starts the file anew
        Announcing,     // this process starts the file anew; others' writes under way land first
        DiskFull,       // a write or a new start failed; the next record tries again
    };
    // A step either got as far as it was asked, or must wait for the state's end.
    enum class Step { Done, Wait };
    using Outcome = std::expected<Step, std::string>;

    // Gets `line` and the lines pending before it into the file, as far as the state lets.
    Outcome deliver(std::string_view line);
    Outcome drain(PendingLines& pending);
    // The same, for the thread that saw a wait out, which holds `lock` only between batches.
    Outcome drain_without_lock(std::unique_lock<std::mutex>& lock);
    // When the thread that sees a wait out looks again.
    Clock::time_point next_look(Clock::time_point now) const;
    // Whether anything stands at the name.
    bool name_taken() const;
    // Waits, without the logger's lock, until the mover has made the new file or `until`.
    void see_moment_out(Clock::time_point until) const;

    // Leaves the file open, ready for `fit` bytes to go into it: looks again unless the last look
    // is recent enough to vouch for the next write, and starts the file anew when `fit` would
    // take it past its maximum size.
    Outcome ready_for(std::size_t fit);
    // Ends a waiting state whose end has come, then looks at the name.
    Outcome settle(Clock::time_point now);
    // Opens the file that the name leads to if none is open and takes its real size as the byte
    // count: another process may have written to it, or started it anew, since the last look.
    // `reopened` tells that the file open before is not the one open now.
    Outcome look(Clock::time_point now, bool* reopened = nullptr);
    // The file open lost its name: moved aside, or replaced by another process.
    Outcome leave_renamed_file(const AppendFile::Status& status, Clock::time_point now);
    // In a wait for another process's new file: whether the wait is over.
    bool new_file_came(Clock::time_point now);

    // Writes `bytes`, and again into the new file when another process started the file anew
    // under the write; `ready` when the caller has just readied the file for `fit`.
    std::expected<Step, AppendFile::WriteError> write_to_file(std::string_view bytes,
                                                              std::size_t fit, bool ready);
    // After a write that the look at `vouched` vouched for: whether it landed in the file while
    // the file still bore its name, or in a file moved aside, which keeps it.
    std::expected<bool, std::string> landed_named(Clock::time_point vouched);

    bool too_full_for(std::size_t incoming) const;
    bool near_full_for(std::size_t incoming) const;
    // Whether `incoming` more bytes bring the file within `margin` of its maximum size.
    bool within_of_full(std::size_t incoming, std::uint64_t margin) const;
    bool take_lock(Clock::time_point now);
    bool lock_refused(Clock::time_point now) const;
    void release_lock() noexcept;
    // Under the lock: tells the others and waits for their writes under way, or goes on at once.
    Outcome rotate(Clock::time_point now);
    // Deletes the file, opens the new one, which it leaves unlocked, and withdraws the second name.
    Outcome finish_rotation();
    std::expected<void, std::string> open_file();
    // Removes the start of a line cut short from the end of the file; where that cannot be
    // done, the next write into this file ends it first.
    void take_back_fragment(std::size_t fragment);
    void keep_pending(std::string_view line);

    const FileLogConfig config_;
    const std::filesystem::path path_;

    const SecondNames second_names_;

    mutable std::mutex mutex_;
    State state_ = State::Writing;
    Clock::time_point until_{};   // the end of a waiting state
    // Told when a thread has seen its wait out: records held back at the bound may go on.
    std::condition_variable seen_out_;
    bool seeing_out_ = false;     // a thread sees a wait out, and owns the file and the state
    const std::filesystem::path* announced_ = nullptr; // this process's second name, announcing
    AppendFile file_;
    std::uint64_t byte_count_ = 0;  // the file's size as last measured, plus own writes
    std::uint64_t quiet_links_ = 1; // the open file's links when no new file is announced
    Clock::time_point looked_{};    // when the open file was last found named and unannounced
    bool locked_ = false;           // the file's lock is held for the write under way
    std::optional<Clock::time_point> lock_busy_since_; // the first of the tries that failed since
    std::optional<Clock::time_point> lock_refused_;    // when a stranger was found holding it
    PendingLines pending_;
    PendingLines taken_;          // lines being written without the lock after a wait
    std::size_t taken_bytes_ = 0; // their size, for the others to read under the lock
    bool fragment_in_file_ = false; // the file ends with part of a line
    bool failing_ = false;          // the last record could not be written
    std::size_t let_go_ = 0;        // pending lines let go while failing
};

} // namespace desk::log
