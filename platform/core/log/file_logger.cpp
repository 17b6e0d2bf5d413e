#include "platform/core/log/file_logger.hpp"

#include "platform/core/log/line_format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <unistd.h>
#include <utility>

namespace desk::log {
namespace {

// Another process holds the file's lock only while it writes a record or starts the file anew;
// one that holds it longer is stopped or stuck, and is not waited for without end.
constexpr std::chrono::milliseconds lock_wait(2000);

// Lets the file's lock go when the write that took it is over, whichever file is open by then.
class UnlockAtEnd {
  public:
    explicit UnlockAtEnd(AppendFile& file) : file_(file) {}
    ~UnlockAtEnd() { file_.unlock(); }
    UnlockAtEnd(const UnlockAtEnd&) = delete;
    UnlockAtEnd& operator=(const UnlockAtEnd&) = delete;

  private:
    AppendFile& file_;
};

bool passes(Level level, LevelFilter filter) {
    return static_cast<int>(level) <= static_cast<int>(filter);
}

std::string_view without_line_feed(std::string_view line) {
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    return line;
}

// Nobody else would hear of the failure: the log itself is what failed.
void report_failure(std::string_view line, const Record& record, std::string_view error,
                    std::size_t pending) {
    fmt::memory_buffer report;
    fmt::format_to(fmt::appender(report),
                   "Error performing logging.\n"
                   "  line: {}\n"
                   "  record: level {}, target \"{}\", message \"{}\"\n"
                   "  error: {}\n"
                   "  kept for the next write: {} bytes\n",
                   without_line_feed(line), level_name(record.level), record.target, record.message,
                   error, pending);
    // One write, so that reports from several threads do not mix; if it fails there is
    // nowhere left to tell.
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, report.data(), report.size());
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
    : config_(std::move(config)), path_(std::move(path)) {}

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
    const UnlockAtEnd unlock(logger->file_);
    if (auto locked = logger->lock_named_file(); !locked)
        return std::unexpected(std::move(locked.error()));
    if (logger->byte_count_ >= logger->config_.max_file_size) {
        if (auto rotated = logger->rotate(); !rotated)
            return std::unexpected(std::move(rotated.error()));
    }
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
    std::size_t still_pending = 0;
    {
        std::lock_guard lock(mutex_);
        if (auto written = write_pending(text); !written) {
            failure = std::move(written.error());
            still_pending = pending_.size();
        }
    }
    if (failure)
        report_failure(text, record, *failure, still_pending);
}

std::expected<void, std::string> FileLogger::write_pending(std::string_view line) {
    // Usually nothing is left from a failure, and the line goes out straight from its buffer.
    const bool straight = pending_.empty();
    if (!straight)
        keep_pending(line);
    const std::string_view bytes = straight ? line : std::string_view(pending_);

    // The lock stays taken until a line cut short has been taken back: meanwhile no other
    // process can write after it.
    const UnlockAtEnd unlock(file_);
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
    if (auto locked = lock_named_file(); !locked)
        return std::unexpected(AppendFile::WriteError{0, std::move(locked.error())});
    // A new file may already hold another process's lines, so it is measured again.
    while (byte_count_ != 0 &&
           byte_count_ + (fragment_in_file_ ? 1 : 0) + bytes.size() > config_.max_file_size) {
        if (auto rotated = rotate(); !rotated)
            return std::unexpected(AppendFile::WriteError{0, std::move(rotated.error())});
    }
    if (fragment_in_file_) {
        // Ends the fragment left behind, so that the next line does not run on from it.
        if (auto ended = file_.write_all("\n"); !ended)
            return std::unexpected(AppendFile::WriteError{0, std::move(ended.error().text)});
        byte_count_ += 1;
        fragment_in_file_ = false;
    }
    auto written = file_.write_all(bytes);
    byte_count_ += written ? bytes.size() : written.error().written;
    return written;
}

void FileLogger::take_back_fragment(std::size_t fragment) {
    if (fragment == 0)
        return;
    if (file_.take_back(byte_count_, fragment))
        byte_count_ -= fragment;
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
    while (pending_lines_.size() > 1 && pending_.size() > config_.max_file_size)
        forget_lines(1);
}

std::expected<void, std::string> FileLogger::open_file() {
    auto opened = AppendFile::open(path_);
    if (!opened)
        return std::unexpected(std::move(opened.error()));
    auto size = opened->size();
    if (!size)
        return std::unexpected(std::move(size.error())); // the file closes as `opened` goes
    file_ = std::move(*opened);
    byte_count_ = *size;
    return {};
}

std::expected<void, std::string> FileLogger::lock_named_file() {
    for (;;) {
        if (!file_.is_open()) {
            if (auto opened = open_file(); !opened)
                return opened;
        }
        if (auto locked = file_.lock(lock_wait); !locked)
            return locked;
        auto named = is_named_file();
        if (!named) {
            file_.unlock();
            return std::unexpected(std::move(named.error()));
        }
        if (*named)
            return {};
        // Another process has started the file anew: writing on into the old one would lose
        // every line, so the new one is opened, and any fragment here went with the old one.
        file_.close();
        fragment_in_file_ = false;
    }
}

std::expected<bool, std::string> FileLogger::is_named_file() {
    auto status = file_.status();
    if (!status)
        return std::unexpected(std::move(status.error()));
    // Other processes start the file anew only by deleting it. While nobody else has written
    // to it either, it still bears its name, and looking the name up can wait.
    if (status->linked && status->size != byte_count_) {
        auto named = file_.is_named();
        if (!named || !*named)
            return named;
    }
    byte_count_ = status->size;
    return status->linked;
}

std::expected<void, std::string> FileLogger::rotate() {
    // Keep one: the old file goes before the new one is made. It is deleted while still
    // locked, so no other process writes to it between the check of its size and its end.
    // On any failure no file stays open, and the next record opens the old one again and
    // retries.
    auto removed = remove_file(path_);
    file_.close();
    if (!removed)
        return removed;
    fragment_in_file_ = false; // it went with the file
    return lock_named_file();
}

} // namespace desk::log
