#include "platform/core/log/file_logger.hpp"

#include "platform/core/log/line_format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <thread>
#include <unistd.h>
#include <utility>

namespace desk::log {
namespace {

// Another process that starts the file anew while others have it open first gives the old
// file a second name, and deletes it no sooner than this after. A write that a look without that
// name vouched for, and that is over within this time, went into the file while it was named.
constexpr std::chrono::milliseconds announce_time(100);
// A look younger than this vouches for the next write; an older one is taken again first.
constexpr std::chrono::milliseconds look_lasts(1);
// A file found bearing its name is taken to bear it this long, however often it is written
// meanwhile; the next write after that asks the name again. A file moved aside, by the user or a
// rotating program, takes the records of this long at most: a program that compresses the moved
// file and deletes it a few milliseconds later loses none of them. Paced records each ask, and a
// burst asks once a millisecond, which costs it next to nothing. It cannot be longer than an
// announcement lasts: a look within that time of one that found the file named and unannounced
// would have seen any announcement made since.
constexpr std::chrono::milliseconds name_lasts(1);
// Within this of its maximum size (a sixteenth of it at most), each write measures the file first.
constexpr std::uint64_t near_full_margin = 64 * 1024;
// How long a writer waits for a new file that another process has announced.
constexpr std::chrono::milliseconds replacement_wait(2000);
// The lock is tried this long. A process that keeps it from this one's tries for longer than
// another host ever holds it is a stranger that may hold it for minutes: it is not asked again
// for a while.
constexpr std::chrono::milliseconds lock_try(2);
constexpr std::chrono::milliseconds stranger_after(3 * announce_time);
constexpr std::chrono::milliseconds lock_pause(500);
// Writes found to have missed the named file are written again, this many times at most.
constexpr int write_tries = 3;
// A program that moves the log aside may make the new file itself right after, as logrotate's
// `create` does, and refuses or puts aside a file it finds already there. The new file is left to
// it for this long after the move; every record waits meanwhile, none goes into the moved file.
constexpr std::chrono::milliseconds mover_time(200);

bool passes(Level level, LevelFilter filter) {
    return static_cast<int>(level) <= static_cast<int>(filter);
}

std::string_view without_line_feed(std::string_view line) {
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    return line;
}

// One write, so that reports from several threads do not mix; if it fails there is nowhere
// left to tell.
void write_report(const fmt::memory_buffer& report) {
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, report.data(), report.size());
}

// Nobody else would hear of the failure: the log itself is what failed. Only the first record
// of a run of failures is reported; while a disk stays full, one report per record would fill
// whatever keeps the standard error stream.
void report_failure(std::string_view line, const Record& record, std::string_view error,
                    std::size_t pending) {
    fmt::memory_buffer report;
    fmt::format_to(fmt::appender(report),
                   "Error performing logging.\n"
                   "  line: {}\n"
                   "  record: level {}, target \"{}\", message \"{}\"\n"
                   "  error: {}\n"
                   "  kept for the next write: {} bytes\n"
                   "  the records that follow wait too, unreported, until a write succeeds\n",
                   without_line_feed(line), level_name(record.level), record.target, record.message,
                   error, pending);
    write_report(report);
}

void report_recovery(std::size_t waited, std::size_t let_go) {
    fmt::memory_buffer report;
    fmt::format_to(fmt::appender(report), "Logging works again: {} records that waited are written",
                   waited);
    if (let_go > 0)
        fmt::format_to(fmt::appender(report),
                       "; {} older ones were let go, as they would not fit in the file together",
                       let_go);
    fmt::format_to(fmt::appender(report), ".\n");
    write_report(report);
}

// A local-time conversion and the formatting of its items cost more than writing a short
// line, and most records of a thread fall in the same second as its previous one. Lines show
// whole seconds, so the system's cheap seconds clock is enough.
std::string_view time_items_now(TimeZone zone) {
    struct Cached {
        std::time_t second = 0;
        TimeZone zone = TimeZone::Utc;
        bool valid = false;
        char text[32] = {};
        std::size_t size = 0;
    };
    thread_local Cached cached;
    const std::time_t now = std::time(nullptr);
    if (!cached.valid || cached.second != now || cached.zone != zone) {
        fmt::memory_buffer items;
        append_time_items(items, line_time(now, zone));
        cached.size = std::min(items.size(), sizeof cached.text);
        std::copy_n(items.data(), cached.size, cached.text);
        cached.second = now;
        cached.zone = zone;
        cached.valid = true;
    }
    return {cached.text, cached.size};
}

} // namespace

FileLogger::FileLogger(Token, FileLogConfig config, std::filesystem::path path)
    : config_(std::move(config)),
      path_(std::move(path)), second_names_{std::filesystem::path(path_).concat(".old"),
                                            std::filesystem::path(path_).concat(".old-2"),
                                            std::filesystem::path(path_).concat(".old-3"),
                                            std::filesystem::path(path_).concat(".old-4")} {}

std::expected<std::shared_ptr<FileLogger>, std::string> FileLogger::open(FileLogConfig config) {
    if (config.directory.empty())
        return std::unexpected(std::string("the log directory is not set"));
    if (config.base_name.empty())
        return std::unexpected(std::string("the log file's base name is not set"));
    if (auto created = create_directory_with_parents(config.directory); !created)
        return std::unexpected(std::move(created.error()));

    auto path = config.directory / (config.base_name + ".log");
    auto logger = std::make_shared<FileLogger>(Token{}, std::move(config), std::move(path));
    std::lock_guard lock(logger->mutex_);
    if (auto seen = logger->look(); !seen) {
        // Something other than a regular file at the name is not a set-up that failed: the
        // records wait, as while the name is missing after a move, until it can be used.
        if (logger->name_unusable_)
            return logger;
        return std::unexpected(std::move(seen.error()));
    }
    // A file at its maximum size or beyond is started anew before the first record.
    if (auto ready = logger->ready_for(1); !ready)
        return std::unexpected(std::move(ready.error()));
    return logger;
}

std::size_t FileLogger::pending_size() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void FileLogger::log(const Record& record) {
    if (!passes(record.level, config_.max_level))
        return;

    // The time is taken before the lock: lines of the same second may land in lock order.
    fmt::memory_buffer line;
    append_line(line, time_items_now(config_.time_zone), record);
    const std::string_view text(line.data(), line.size());

    std::optional<std::string> failure;
    std::optional<std::size_t> waited;
    std::size_t still_pending = 0;
    std::size_t let_go = 0;
    {
        std::lock_guard lock(mutex_);
        const auto waiting = pending_lines_.size();
        auto written = write_pending(text);
        if (!written && !failing_) {
            failure = std::move(written.error());
            still_pending = pending_.size();
        } else if (written && failing_) {
            waited = waiting;
            let_go = std::exchange(let_go_, 0);
        }
        failing_ = !written;
    }
    if (failure)
        report_failure(text, record, *failure, still_pending);
    if (waited)
        report_recovery(*waited, let_go);
}

std::expected<void, std::string> FileLogger::write_pending(std::string_view line) {
    // Usually nothing is left from a failure, and the line goes out straight from its buffer.
    const bool straight = pending_.empty();
    if (!straight)
        keep_pending(line);
    const std::string_view bytes = straight ? line : std::string_view(pending_);

    auto written = write_to_file(bytes);
    if (written) {
        pending_.clear();
        pending_lines_.clear();
        return {};
    }
    // Only whole lines count as written. A line cut short stays pending whole, so that it
    // reaches a file as a line of its own, in this file or at the head of the next one.
    // A line written straight failed before its end, so none of it counts.
    const auto whole = straight ? WholeLines{} : whole_lines_within(written.error().written);
    if (straight)
        keep_pending(line);
    else
        forget_lines(whole.lines);
    take_back_fragment(written.error().written - whole.size);
    return std::unexpected(std::move(written.error().text));
}

std::expected<void, AppendFile::WriteError> FileLogger::write_to_file(std::string_view bytes) {
    const auto failed = [](std::string text) {
        return std::unexpected(AppendFile::WriteError{0, std::move(text)});
    };
    for (int tries = 1;; ++tries) {
        if (auto ready = ready_for(bytes.size()); !ready)
            return failed(std::move(ready.error()));
        const auto vouched = looked_;
        if (fragment_in_file_) {
            // Ends the fragment left behind, so that the next line does not run on from it.
            if (auto ended = file_.write_all("\n"); !ended)
                return failed(std::move(ended.error().text));
            byte_count_ += 1;
            fragment_in_file_ = false;
        }
        auto written = file_.write_all(bytes);
        if (!written) {
            byte_count_ += written.error().written;
            return written;
        }
        byte_count_ += bytes.size();
        auto named = landed_named(vouched);
        // A file that cannot even be measured any more has taken the bytes all the same.
        if (!named || *named || tries == write_tries)
            return {};
        // Another process started the file anew under this write: it goes again into the new one.
        file_.close();
    }
}

std::expected<void, std::string> FileLogger::ready_for(std::size_t incoming) {
    // Near its maximum size the file's exact size decides when it is started anew, so it is
    // measured right before the write; further from it, the size last seen is near enough.
    const auto now = Clock::now();
    if (!file_.is_open() || now - looked_ >= look_lasts || now - named_ >= name_lasts ||
        near_full_for(incoming)) {
        if (auto seen = look(); !seen)
            return std::unexpected(std::move(seen.error()));
    }
    if (!too_full_for(incoming))
        return {};
    if (!take_lock()) {
        // Another host starting the file anew announces it at once, and its new file is
        // waited for; the records go on into the full file while a stranger holds the lock.
        auto seen = look();
        return seen ? std::expected<void, std::string>{} : std::unexpected(std::move(seen.error()));
    }
    // Under the lock, the file's real state: another host may have started it anew just before.
    // A file opened afresh here is not the locked one, which went with its lock.
    auto same = look();
    if (!same)
        return std::unexpected(std::move(same.error()));
    if (!*same || !too_full_for(incoming)) {
        release_lock();
        return {};
    }
    auto named = file_.is_named();
    if (!named)
        return std::unexpected(std::move(named.error()));
    if (!*named) {
        // Renamed by someone else: the name leads to another file now, or soon.
        release_lock();
        named_ = {};
        auto seen = look();
        return seen ? std::expected<void, std::string>{} : std::unexpected(std::move(seen.error()));
    }
    return rotate();
}

bool FileLogger::near_full_for(std::size_t incoming) const {
    const auto margin = std::min(near_full_margin, config_.max_file_size / 16);
    return byte_count_ + (fragment_in_file_ ? 1 : 0) + incoming > config_.max_file_size - margin;
}

bool FileLogger::take_lock() {
    const auto now = Clock::now();
    if (lock_refused_ && now - *lock_refused_ < lock_pause)
        return false;
    if (!file_.lock(lock_try)) {
        // Held for longer than another host ever holds it: a stranger's.
        if (!lock_busy_since_)
            lock_busy_since_ = now;
        else if (now - *lock_busy_since_ >= stranger_after)
            lock_refused_ = now;
        return false;
    }
    lock_busy_since_.reset();
    lock_refused_.reset();
    locked_ = true;
    return true;
}

void FileLogger::release_lock() noexcept {
    if (locked_)
        file_.unlock();
    locked_ = false;
}

bool FileLogger::too_full_for(std::size_t incoming) const {
    return byte_count_ != 0 &&
           byte_count_ + (fragment_in_file_ ? 1 : 0) + incoming > config_.max_file_size;
}

std::expected<bool, std::string> FileLogger::look() {
    bool same = true;
    for (;;) {
        if (!file_.is_open()) {
            if (auto opened = open_file(); !opened)
                return std::unexpected(std::move(opened.error()));
            same = false;
        }
        const auto now = Clock::now();
        auto status = file_.status();
        if (!status)
            return std::unexpected(std::move(status.error()));
        if (status->links == 0) {
            // Another process has started the file anew: writing on into the old one would
            // lose every line, and any fragment there went with it.
            file_.close();
            continue;
        }
        if (status->links > quiet_links_) {
            auto announced = announced_as();
            if (!announced)
                return std::unexpected(std::move(announced.error()));
            if (*announced) {
                if (!withdraw_stale_announcement())
                    wait_for_replacement();
                continue;
            }
        }
        // The name is asked again once the last answer is `name_lasts` old: the file may have
        // been moved aside, or, announced, lost its name and kept only its second one.
        if (now - named_ >= name_lasts) {
            auto named = file_.is_named();
            if (!named)
                return std::unexpected(std::move(named.error()));
            if (!*named) {
                leave_renamed_file(*status);
                continue;
            }
            named_ = now;
        }
        // Links of the user's own, or the end of an announcement withdrawn.
        quiet_links_ = status->links;
        byte_count_ = status->size;
        looked_ = now;
        return same;
    }
}

std::expected<const std::filesystem::path*, std::string> FileLogger::announced_as() const {
    for (const auto& second : second_names_) {
        auto named = file_.is_named(second);
        if (!named)
            return std::unexpected(std::move(named.error()));
        if (*named)
            return &second;
    }
    return nullptr;
}

bool FileLogger::withdraw_stale_announcement() {
    // The announcing process holds the file's lock from before it gives the file its second
    // name until the file has lost its first: an announcement on a file that still bears both
    // names while the lock is free was left by a process that died half way. The lock, held
    // while the second name goes, keeps any new announcement from being taken for it.
    const bool had_lock = locked_;
    if (!had_lock && !file_.lock(std::chrono::milliseconds(0)))
        return false;
    bool stale = false;
    if (auto named = file_.is_named(); named && *named) {
        for (const auto& second : second_names_) {
            if (!file_.is_named(second).value_or(false))
                continue;
            stale = remove_file(second).has_value();
            if (!stale)
                break;
        }
    }
    if (!had_lock)
        file_.unlock();
    return stale;
}

const std::filesystem::path* FileLogger::free_second_name() {
    // Only the holder of the lock announces, and that is this process now: a second name of this
    // very file was left by a process that died half way, and would keep the old file.
    static_cast<void>(withdraw_stale_announcement());
    for (const auto& second : second_names_) {
        std::error_code error;
        if (std::filesystem::symlink_status(second, error).type() ==
            std::filesystem::file_type::not_found)
            return &second;
    }
    return nullptr;
}

void FileLogger::leave_renamed_file(const AppendFile::Status& status) {
    // Bearing only a second name, it is being replaced by another process, which makes the new
    // file itself; otherwise it was moved aside, and whoever moved it may be about to make the
    // new one. The move's moment is the file's change time: a move long past is not waited for,
    // and a clock set back gives the mover no more than its time.
    auto announced = announced_as();
    file_.close();
    if (!announced || *announced)
        return;
    using Wall = std::chrono::system_clock;
    const auto since = Wall::now() - status.changed;
    const auto wait =
        std::clamp<Wall::duration>(mover_time - since, Wall::duration::zero(), mover_time);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(wait);
    std::error_code error;
    while (Clock::now() < deadline && std::filesystem::symlink_status(path_, error).type() ==
                                          std::filesystem::file_type::not_found)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void FileLogger::wait_for_replacement() {
    const auto deadline = Clock::now() + replacement_wait;
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (withdraw_stale_announcement())
            return;
        auto status = file_.status();
        auto announced = announced_as();
        if (!status || !announced)
            break;
        if (status->links == 0) {
            file_.close();
            return;
        }
        if (!*announced) {
            // Withdrawn, the old file still named: it stays. Named no more: the new one is due.
            if (auto named = file_.is_named(); !named || !*named)
                file_.close();
            return;
        }
    }
    // The process that announced it has stopped or died half way: its second name is taken as
    // the user's own from now on.
    if (auto status = file_.status(); status)
        quiet_links_ = status->links;
}

std::expected<bool, std::string> FileLogger::landed_named(Clock::time_point vouched) {
    const auto now = Clock::now();
    auto status = file_.status();
    if (!status)
        return std::unexpected(std::move(status.error()));
    bool named = now - vouched < announce_time;
    if (!named) {
        // Held up past the announcement's time: only the name itself tells.
        auto is_named = file_.is_named();
        if (!is_named)
            return std::unexpected(std::move(is_named.error()));
        named = *is_named;
        if (named)
            named_ = now;
    }
    if (!named && status->links > 0) {
        auto announced = announced_as();
        if (!announced)
            return std::unexpected(std::move(announced.error()));
        if (!*announced) {
            // Moved aside rather than replaced: the line stays in the file that goes on under
            // its new name, and written again it would stand twice. The next record looks at
            // the name afresh, and leaves this file.
            named_ = {};
            return true;
        }
    }
    if (status->links == quiet_links_) {
        // This look vouches for the next write.
        byte_count_ = status->size;
        looked_ = now;
    } else {
        looked_ = {};
    }
    return named;
}

void FileLogger::take_back_fragment(std::size_t fragment) {
    if (fragment == 0)
        return;
    // Only a file that no other writer has open can be shortened, by the one holding its lock;
    // elsewhere the next write into this file ends the fragment first.
    const auto end = file_.end_of_last_write();
    bool taken = false;
    if (locked_ || take_lock()) {
        taken = !file_.others_present() && file_.take_back(end, fragment);
        release_lock();
    }
    if (taken)
        byte_count_ = end - fragment;
    else
        fragment_in_file_ = true;
}

FileLogger::WholeLines FileLogger::whole_lines_within(std::size_t written) const {
    WholeLines whole;
    for (const std::size_t line : pending_lines_) {
        if (whole.size + line > written)
            break;
        whole.size += line;
        ++whole.lines;
    }
    return whole;
}

void FileLogger::keep_pending(std::string_view line) {
    pending_.append(line);
    pending_lines_.push_back(line.size());
    keep_pending_within_limit();
}

void FileLogger::forget_lines(std::size_t lines) {
    std::size_t bytes = 0;
    for (; lines > 0; --lines) {
        bytes += pending_lines_.front();
        pending_lines_.pop_front();
    }
    pending_.erase(0, bytes);
}

// While writes keep failing, pending lines would otherwise grow without end. Lines that add up
// to more than the maximum size could never stay in the file together: the first record after
// they are written starts the file anew. So the oldest are let go, never the newest line.
void FileLogger::keep_pending_within_limit() {
    while (pending_lines_.size() > 1 && pending_.size() > config_.max_file_size) {
        forget_lines(1);
        ++let_go_;
    }
}

std::expected<void, std::string> FileLogger::open_file() {
    auto opened = AppendFile::open(path_);
    name_unusable_ = !opened && opened.error().kind == AppendFile::OpenError::Kind::NotRegular;
    if (!opened)
        return std::unexpected(std::move(opened.error().text));
    auto size = opened->size();
    if (!size)
        return std::unexpected(std::move(size.error())); // the file closes as `opened` goes
    file_ = std::move(*opened);
    byte_count_ = *size;
    quiet_links_ = 1;
    looked_ = {};
    named_ = {};
    lock_busy_since_.reset(); // another file, another lock
    return {};
}

std::expected<void, std::string> FileLogger::rotate() {
    // Keep one: the old file goes before the new one is made. Other writers of the file are told
    // first, by a second name that the old file bears for `announce_time`: a write they began
    // before it lands while the file is still named, and those that see it wait for the new
    // file. On any failure no file stays open, and the next record opens the old one again and
    // retries. The lock goes once the old file has lost its name. A second name that something
    // else bears is never touched; with none free the others are not told, and a write of
    // theirs under way may miss the new file.
    const std::filesystem::path* second = free_second_name();
    bool announced = false;
    if (second && file_.others_present()) {
        announced = add_name(path_, *second).has_value();
        if (announced)
            std::this_thread::sleep_for(announce_time);
    }
    auto removed = remove_file(path_);
    AppendFile old = std::move(file_); // kept to tell its second name from anything else's
    old.unlock();
    locked_ = false;
    fragment_in_file_ = false; // it went with the file, or the file is opened again
    const auto withdraw = [&] {
        // Withdrawn, the others write on; once the new file exists, it is their cue to it.
        if (announced && old.is_named(*second).value_or(false))
            static_cast<void>(remove_file(*second));
    };
    if (!removed) {
        withdraw();
        return removed;
    }
    auto opened = open_file();
    withdraw();
    if (!opened)
        return opened;
    looked_ = Clock::now();
    named_ = looked_;
    return {};
}

} // namespace desk::log
