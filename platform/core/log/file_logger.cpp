#include "platform/core/log/file_logger.hpp"

#include "platform/core/log/failure_report.hpp"
#include "platform/core/log/line_format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace desk::log {
namespace {

// Another process that starts the file anew while others have it open first gives the old
// file a second name, and deletes it no sooner than this after. A write that a look without that
// name vouched for, and that is over within this time, went into the file while it was named.
constexpr std::chrono::milliseconds announce_time(100);
// A look younger than this vouches for the next write; an older one is taken again first. A file
// moved aside, by the user or a rotating program, takes the records of this long at most: a
// program that compresses the moved file and deletes it a few milliseconds later loses none of
// them. Paced records each look, and a burst looks once a millisecond, which costs it next to
// nothing. It cannot be longer than an announcement lasts: a look within that time of one that
// found the file named and unannounced would have seen any announcement made since.
constexpr std::chrono::milliseconds look_lasts(1);
// Within this of its maximum size (a sixteenth of it at most), each write measures the file first
// and takes one line: lines written at once from a stale measure could take it far past the
// limit while another host fills it.
constexpr std::uint64_t near_full_margin = 64 * 1024;
// Within this of its maximum size (a quarter of it at most), every record looks at the file, not
// once a millisecond: another host writing a burst of its own fills the file between two looks
// of a burst, and a size that much stale would let the file grow past its limit before the
// margin above is reached.
constexpr std::uint64_t look_each_margin = 512 * 1024;
// How long a writer waits for a new file that another process has announced.
constexpr std::chrono::milliseconds replacement_wait(2000);
// A host starting the file anew holds its lock only while it announces that: a lock held for
// longer, or while no host has the file open, is a stranger's that may hold it for minutes. It is
// not asked for again for a while, and records go on into the full file meanwhile.
constexpr std::chrono::milliseconds stranger_after(3 * announce_time);
constexpr std::chrono::milliseconds lock_pause(500);
// Writes found to have missed the named file are written again, this many times at most.
constexpr int write_tries = 3;
// A program that moves the log aside may make the new file itself right after, as logrotate's
// `create` does, and refuses or puts aside a file it finds already there. The new file is left to
// it for this long after the move; every record waits meanwhile, none goes into the moved file.
constexpr std::chrono::milliseconds mover_time(200);
// How often the thread that sees a wait out looks whether it may end sooner.
constexpr std::chrono::milliseconds wait_look(1);

std::size_t pending_bound(const FileLogConfig& config) {
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(config.max_file_size, std::numeric_limits<std::size_t>::max()));
}

bool passes(Level level, LevelFilter filter) {
    return static_cast<int>(level) <= static_cast<int>(filter);
}

} // namespace

FileLogger::FileLogger(Token, FileLogConfig config, std::filesystem::path path)
    : config_(std::move(config)),
      path_(std::move(path)), second_names_(path_),
      pending_(pending_bound(config_)), taken_(pending_bound(config_)) {}

std::expected<std::shared_ptr<FileLogger>, std::string> FileLogger::open(FileLogConfig config) {
    if (config.directory.empty())
        return std::unexpected(std::string("the log directory is not set"));
    if (config.base_name.empty())
        return std::unexpected(std::string("the log file's base name is not set"));
    if (auto created = create_directory_with_parents(config.directory); !created)
        return std::unexpected(std::move(created.error()));

    auto path = config.directory / (config.base_name + ".log");
    auto logger = std::make_shared<FileLogger>(Token{}, std::move(config), std::move(path));
    // Nobody else has the logger yet; a wait is seen out all the same without its lock.
    std::unique_lock lock(logger->mutex_);
    // A file at its maximum size or beyond is started anew before the first record.
    auto ready = logger->ready_for(1);
    while (ready && *ready == Step::Wait) {
        const auto wake = logger->next_look(Clock::now());
        lock.unlock();
        std::this_thread::sleep_until(wake);
        lock.lock();
        ready = logger->ready_for(1);
    }
    // Something other than a regular file at the name is not a set-up that failed: the records
    // wait, as while the name is missing after a move, until it can be used.
    if (!ready && logger->state_ != State::NameTaken)
        return std::unexpected(std::move(ready.error()));
    return logger;
}

std::size_t FileLogger::pending_size() const {
    std::lock_guard lock(mutex_);
    return pending_.bytes() + taken_bytes_;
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
        std::unique_lock lock(mutex_);
        // While another thread sees a wait out, which ends within seconds, a record that would
        // take what waits past its bound waits for that end, without the lock, rather than cut
        // the oldest lines: a burst during a new start of the file loses nothing.
        seen_out_.wait(lock, [&] {
            return !seeing_out_ || pending_.bytes() + text.size() <= pending_bound(config_);
        });
        auto waiting = pending_.count();
        auto outcome = deliver(text);
        // One thread sees a wait out, and looks now and then whether it may end sooner; the
        // records of other threads wait meanwhile as pending lines, which it writes at the end.
        while (outcome && *outcome == Step::Wait && !seeing_out_) {
            seeing_out_ = true;
            const auto wake = next_look(Clock::now());
            const bool moment = state_ == State::MoverTime;
            lock.unlock();
            if (moment)
                see_moment_out(wake);
            else
                std::this_thread::sleep_until(wake);
            lock.lock();
            waiting = pending_.count();
            outcome = drain_without_lock(lock);
            seeing_out_ = false;
            seen_out_.notify_all();
        }
        if (!outcome) {
            if (state_ != State::NameTaken)
                state_ = State::DiskFull;
            if (!failing_) {
                failure = std::move(outcome.error());
                still_pending = pending_.bytes();
            }
            failing_ = true;
        } else if (*outcome == Step::Done && failing_) {
            waited = waiting;
            let_go = std::exchange(let_go_, 0);
            failing_ = false;
        }
    }
    if (failure)
        report_failure(text, record, *failure, still_pending);
    if (waited)
        report_recovery(*waited, let_go);
}

FileLogger::Clock::time_point FileLogger::next_look(Clock::time_point now) const {
    if (state_ == State::Announcing || state_ == State::MoverTime)
        return until_;
    return std::min(until_, now + wait_look);
}

bool FileLogger::name_taken() const {
    struct stat found {};
    return ::lstat(path_.c_str(), &found) == 0;
}

void FileLogger::see_moment_out(Clock::time_point until) const {
    // Only the name is looked at, which takes no lock: the records of other threads meanwhile
    // find the lock free.
    while (Clock::now() < until && !name_taken())
        std::this_thread::sleep_for(std::min<Clock::duration>(wait_look, until - Clock::now()));
}

FileLogger::Outcome FileLogger::deliver(std::string_view line) {
    if (seeing_out_) {
        keep_pending(line);
        return Step::Wait;
    }
    if (!pending_.empty()) {
        keep_pending(line);
        return drain(pending_);
    }
    // Usually nothing waits, and the line goes out straight from its buffer.
    auto written = write_to_file(line, line.size(), false);
    if (written && *written == Step::Done)
        return Step::Done;
    keep_pending(line);
    if (written)
        return Step::Wait;
    // A line written straight failed before its end, so none of it counts: it stays whole.
    take_back_fragment(written.error().written);
    return std::unexpected(std::move(written.error().text));
}

FileLogger::Outcome FileLogger::drain_without_lock(std::unique_lock<std::mutex>& lock) {
    // While a thread sees a wait out it alone touches the file and the state, and the others
    // only add their lines: what waited is written without the lock, so that none of them waits
    // for the write, and then what came meanwhile.
    while (!pending_.empty()) {
        taken_.take_all(pending_);
        taken_bytes_ = taken_.bytes();
        lock.unlock();
        auto outcome = drain(taken_);
        lock.lock();
        let_go_ += pending_.put_back(taken_);
        taken_bytes_ = 0;
        if (!outcome || *outcome == Step::Wait)
            return outcome;
    }
    return Step::Done;
}

FileLogger::Outcome FileLogger::drain(PendingLines& pending) {
    while (!pending.empty()) {
        // All that waits goes into one file if it fits, as the file is started anew first
        // otherwise; near the file's maximum size it goes one line a write, each measured first.
        const auto fit = pending.bytes();
        auto ready = ready_for(fit);
        if (!ready || *ready == Step::Wait)
            return ready;
        std::size_t lines = 0;
        const auto bytes = pending.oldest(near_full_for(fit) ? 1 : fit, lines);
        auto written = write_to_file(bytes, fit, true);
        if (!written) {
            // Only whole lines count as written. A line cut short stays pending whole, so that it
            // reaches a file as a line of its own, in this file or at the head of the next one.
            const auto whole = pending.whole_within(written.error().written);
            const auto fragment = written.error().written - pending.size_of(whole);
            pending.drop(whole);
            take_back_fragment(fragment);
            return std::unexpected(std::move(written.error().text));
        }
        if (*written == Step::Wait)
            return Step::Wait;
        pending.drop(lines);
    }
    return Step::Done;
}

std::expected<FileLogger::Step, AppendFile::WriteError>
FileLogger::write_to_file(std::string_view bytes, std::size_t fit, bool ready) {
    const auto failed = [](std::string text) {
        return std::unexpected(AppendFile::WriteError{0, std::move(text)});
    };
    for (int tries = 1;; ++tries) {
        if (!ready || tries > 1) {
            auto readied = ready_for(fit);
            if (!readied)
                return failed(std::move(readied.error()));
            if (*readied == Step::Wait)
                return Step::Wait;
        }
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
            return std::unexpected(std::move(written.error()));
        }
        byte_count_ += bytes.size();
        auto named = landed_named(vouched);
        // A file that cannot even be measured any more has taken the bytes all the same.
        if (!named || *named || tries == write_tries)
            return Step::Done;
        // Another process started the file anew under this write: it goes again into the new one.
        file_.close();
    }
}

FileLogger::Outcome FileLogger::ready_for(std::size_t fit) {
    // Near its maximum size the file's exact size decides when it is started anew, so it is
    // measured right before the write; further from it, the size last seen is near enough.
    const auto now = Clock::now();
    if (state_ != State::Writing || !file_.is_open() || now - looked_ >= look_lasts ||
        within_of_full(fit, look_each_margin)) {
        auto seen = settle(now);
        if (!seen || *seen == Step::Wait)
            return seen;
    }
    if (!too_full_for(fit))
        return Step::Done;
    if (!take_lock(now)) {
        // A stranger's lock: the records go on into the full file. Another host that holds it
        // is about to announce a new file, which is waited for.
        if (lock_refused(now))
            return Step::Done;
        state_ = State::LockBusy;
        until_ = *lock_busy_since_ + stranger_after;
        return Step::Wait;
    }
    // Under the lock, the file's real state: another host may have started it anew just before.
    // A file opened afresh here is not the locked one, which went with its lock.
    bool reopened = false;
    auto same = look(now, &reopened);
    if (!same || *same == Step::Wait || reopened || !too_full_for(fit)) {
        release_lock();
        return same;
    }
    return rotate(now);
}

FileLogger::Outcome FileLogger::settle(Clock::time_point now) {
    switch (state_) {
    case State::MoverTime:
        // Over once the mover has made the new file, or once its time is up.
        if (now < until_ && !name_taken())
            return Step::Wait;
        break;
    case State::NewFileAwaited:
        if (!new_file_came(now))
            return Step::Wait;
        break;
    case State::Announcing:
        if (now < until_)
            return Step::Wait;
        return finish_rotation();
    case State::Writing:
    case State::NameTaken:
    case State::LockBusy: // the lock is tried again after this look
    case State::DiskFull:
        break;
    }
    return look(now);
}

bool FileLogger::new_file_came(Clock::time_point now) {
    if (second_names_.withdraw_stale(file_, locked_))
        return true;
    auto status = file_.status();
    auto announced = second_names_.borne_by(file_);
    if (status && announced) {
        if (status->links == 0) {
            file_.close();
            return true;
        }
        if (!*announced) {
            // Withdrawn, the old file still named: it stays. Named no more: the new one is due.
            if (auto named = file_.is_named(); !named || !*named)
                file_.close();
            return true;
        }
        if (now < until_)
            return false;
    }
    // The process that announced it has stopped or died half way: its second name is taken as
    // the user's own from now on.
    if (status)
        quiet_links_ = status->links;
    return true;
}

FileLogger::Outcome FileLogger::look(Clock::time_point now, bool* reopened) {
    for (;;) {
        if (!file_.is_open()) {
            if (auto opened = open_file(); !opened)
                return std::unexpected(std::move(opened.error()));
            if (reopened)
                *reopened = true;
        }
        // One look at the name, which shows the file itself while it still bears the name.
        auto sight = file_.look();
        if (!sight)
            return std::unexpected(std::move(sight.error()));
        const auto& status = sight->status;
        if (!sight->named) {
            if (status.links == 0) {
                // Another process has started the file anew: writing on into the old one would
                // lose every line, and any fragment there went with it.
                file_.close();
                continue;
            }
            auto left = leave_renamed_file(status, now);
            if (!left || *left == Step::Wait)
                return left;
            continue;
        }
        if (status.links > quiet_links_) {
            auto announced = second_names_.borne_by(file_);
            if (!announced)
                return std::unexpected(std::move(announced.error()));
            if (*announced) {
                if (second_names_.withdraw_stale(file_, locked_))
                    continue;
                state_ = State::NewFileAwaited;
                until_ = now + replacement_wait;
                return Step::Wait;
            }
        }
        // Links of the user's own, or the end of an announcement withdrawn.
        quiet_links_ = status.links;
        byte_count_ = status.size;
        looked_ = now;
        state_ = State::Writing;
        return Step::Done;
    }
}

FileLogger::Outcome FileLogger::leave_renamed_file(const AppendFile::Status& status,
                                                   Clock::time_point now) {
    // Bearing only a second name, it is being replaced by another process, which makes the new
    // file itself; otherwise it was moved aside, and whoever moved it may be about to make the
    // new one. The move's moment is the file's change time: a move long past is not waited for,
    // and a clock set back gives the mover no more than its time.
    auto announced = second_names_.borne_by(file_);
    file_.close();
    if (!announced || *announced)
        return Step::Done;
    using Wall = std::chrono::system_clock;
    const auto since = Wall::now() - status.changed;
    const auto wait =
        std::clamp<Wall::duration>(mover_time - since, Wall::duration::zero(), mover_time);
    if (wait == Wall::duration::zero())
        return Step::Done;
    state_ = State::MoverTime;
    until_ = now + std::chrono::duration_cast<Clock::duration>(wait);
    return Step::Wait;
}

std::expected<bool, std::string> FileLogger::landed_named(Clock::time_point vouched) {
    const auto now = Clock::now();
    if (now - vouched < announce_time)
        return true;
    // Held up past the announcement's time: only the name itself tells.
    looked_ = {};
    auto sight = file_.look();
    if (!sight)
        return std::unexpected(std::move(sight.error()));
    if (sight->named) {
        if (sight->status.links == quiet_links_) {
            // This look vouches for the next write.
            byte_count_ = sight->status.size;
            looked_ = now;
        }
        return true;
    }
    if (sight->status.links == 0)
        return false;
    // Moved aside rather than replaced: the line stays in the file that goes on under its new
    // name, and written again it would stand twice. The next record looks at the name afresh,
    // and leaves this file.
    auto announced = second_names_.borne_by(file_);
    if (!announced)
        return std::unexpected(std::move(announced.error()));
    return !*announced;
}

bool FileLogger::near_full_for(std::size_t incoming) const {
    return within_of_full(incoming, std::min(near_full_margin, config_.max_file_size / 16));
}

bool FileLogger::within_of_full(std::size_t incoming, std::uint64_t margin) const {
    margin = std::min(margin, config_.max_file_size / 4);
    return byte_count_ + (fragment_in_file_ ? 1 : 0) + incoming > config_.max_file_size - margin;
}

bool FileLogger::too_full_for(std::size_t incoming) const {
    return byte_count_ != 0 &&
           byte_count_ + (fragment_in_file_ ? 1 : 0) + incoming > config_.max_file_size;
}

bool FileLogger::take_lock(Clock::time_point now) {
    if (lock_refused(now))
        return false;
    if (file_.try_lock()) {
        lock_busy_since_.reset();
        lock_refused_.reset();
        locked_ = true;
        return true;
    }
    if (!lock_busy_since_)
        lock_busy_since_ = now;
    if (!file_.others_present() || now - *lock_busy_since_ >= stranger_after)
        lock_refused_ = now;
    return false;
}

bool FileLogger::lock_refused(Clock::time_point now) const {
    return lock_refused_ && now - *lock_refused_ < lock_pause;
}

void FileLogger::release_lock() noexcept {
    if (locked_)
        file_.unlock();
    locked_ = false;
}

FileLogger::Outcome FileLogger::rotate(Clock::time_point now) {
    // Keep one: the old file goes before the new one is made. Other writers of the file are told
    // first, by a second name that the old file bears for `announce_time`: a write they began
    // before it lands while the file is still named, and those that see it wait for the new
    // file. A second name that something else bears is never touched; with none free the others
    // are not told, and a write of theirs under way may miss the new file.
    const std::filesystem::path* second = second_names_.free_one(file_, locked_);
    if (second && file_.others_present() && add_name(path_, *second)) {
        announced_ = second;
        state_ = State::Announcing;
        until_ = now + announce_time;
        return Step::Wait;
    }
    return finish_rotation();
}

FileLogger::Outcome FileLogger::finish_rotation() {
    // On any failure no file stays open, and the next record opens the old one again and
    // retries. The lock goes once the old file has lost its name.
    auto removed = remove_file(path_);
    AppendFile old = std::move(file_); // kept to tell its second name from anything else's
    old.unlock();
    locked_ = false;
    const auto* second = std::exchange(announced_, nullptr);
    const auto withdraw = [&] {
        // Withdrawn, the others write on; once the new file exists, it is their cue to it.
        if (second && old.is_named(*second).value_or(false))
            static_cast<void>(remove_file(*second));
    };
    if (!removed) {
        withdraw();
        state_ = State::DiskFull;
        return std::unexpected(std::move(removed.error()));
    }
    auto opened = open_file();
    withdraw();
    if (!opened)
        return std::unexpected(std::move(opened.error()));
    looked_ = Clock::now();
    state_ = State::Writing;
    return Step::Done;
}

std::expected<void, std::string> FileLogger::open_file() {
    auto opened = AppendFile::open(path_);
    if (!opened) {
        if (opened.error().kind == AppendFile::OpenError::Kind::NotRegular)
            state_ = State::NameTaken;
        return std::unexpected(std::move(opened.error().text));
    }
    auto size = opened->size();
    if (!size)
        return std::unexpected(std::move(size.error())); // the file closes as `opened` goes
    file_ = std::move(*opened);
    byte_count_ = *size;
    quiet_links_ = 1;
    looked_ = {};
    lock_busy_since_.reset(); // another file, another lock
    fragment_in_file_ = false; // any fragment stays with the file it is in
    return {};
}

void FileLogger::take_back_fragment(std::size_t fragment) {
    if (fragment == 0)
        return;
    // Only a file that no other writer has open can be shortened, by the one holding its lock;
    // elsewhere the next write into this file ends it first.
    const auto end = file_.end_of_last_write();
    bool taken = false;
    if (locked_ || take_lock(Clock::now())) {
        taken = !file_.others_present() && file_.take_back(end, fragment);
        release_lock();
    }
    if (taken)
        byte_count_ = end - fragment;
    else
        fragment_in_file_ = true;
}

void FileLogger::keep_pending(std::string_view line) {
    // Lines that add up to more than the maximum size could never stay in the file together:
    // the first record after they are written starts the file anew. So the oldest are let go,
    // never the newest line.
    let_go_ += pending_.add(line);
}

} // namespace desk::log
