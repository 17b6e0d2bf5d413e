// Records per second written through the logging facade and the file service, beside a raw
// write loop of the same lines into the same kind of file, bare, with the file's lock, and with
// one look at the file after each write, measured in the same run. Then records that wait, below
// their bound and at it, and how long a thread's records are held while the log is moved aside.
#include "platform/core/log/file_log.hpp"
#include "platform/core/log/line_format.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace desk::log;

constexpr std::string_view target = "vantorel_dudivu_lib";
constexpr std::string_view text = "COM1 active 118.000 standby 136.975, panel lighting 3";

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "desk-log-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// What each raw write adds to the bare write call.
enum class Sharing {
    None,
    LockAndSize, // the file's lock and a look at its size around each write
    Size,        // one look at the file after each write: the least that sharing it costs
};

// The very line the service writes, already formed, one write call per record into a file
// opened the same way, with what `sharing` adds.
void raw_writes(benchmark::State& state, Sharing sharing) {
    ScratchDir dir;
    const int fd =
        ::open((dir.path() / "raw.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    fmt::memory_buffer line;
    const auto message = fmt::format("[moteur] {}", text);
    append_line(line, utc_time(std::time(nullptr)), Record{Level::Info, target, message});
    const bool locked = sharing == Sharing::LockAndSize;
    struct stat status {};
    for (auto _ : state) {
        if (locked && (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &status) != 0))
            state.SkipWithError("lock failed");
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            state.SkipWithError("write failed");
        if (locked)
            ::flock(fd, LOCK_UN);
        if (sharing == Sharing::Size && ::fstat(fd, &status) != 0)
            state.SkipWithError("fstat failed");
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}

// The baseline.
void raw_write_loop(benchmark::State& state) {
    raw_writes(state, Sharing::None);
}

void raw_locked_write_loop(benchmark::State& state) {
    raw_writes(state, Sharing::LockAndSize);
}

void raw_write_fstat_loop(benchmark::State& state) {
    raw_writes(state, Sharing::Size);
}

// The whole path of a record: level test, message forming, local time, line, lock, write.
void through_the_service(benchmark::State& state) {
    ScratchDir dir;
    const auto max_size = static_cast<std::uint64_t>(state.range(0));
    auto logger = FileLogService{}
                      .base_name("service")
                      .max_level(LevelFilter::Info)
                      .time_zone(TimeZone::Local)
                      .max_file_size(max_size)
                      .setup(dir.path());
    if (!logger) {
        state.SkipWithError(logger.error().c_str());
        return;
    }
    for (auto _ : state)
        info(target, "[moteur] {}", text);
    set_logger(nullptr);
    set_max_level(LevelFilter::Off);
    state.SetItemsProcessed(state.iterations());
}

// Records that wait while something other than a regular file stands at the log's name: far
// below the bound on waiting bytes, and at it, where each one lets the oldest go.
void waiting_records(benchmark::State& state) {
    const bool at_bound = state.range(0) != 0;
    constexpr std::uint64_t bound = 2'000'000;
    std::optional<ScratchDir> dir;
    std::shared_ptr<FileLogger> logger;
    const auto open = [&] {
        logger.reset();
        dir.emplace();
        std::filesystem::create_symlink("/dev/full", dir->path() / "service.log");
        auto opened = FileLogService{}
                          .base_name("service")
                          .max_level(LevelFilter::Info)
                          .time_zone(TimeZone::Local)
                          .max_file_size(bound)
                          .setup(dir->path());
        if (!opened)
            return false;
        logger = *opened;
        if (at_bound)
            while (logger->pending_size() < bound - 1000)
                info(target, "[moteur] {}", text);
        return true;
    };
    // The log's one report of the failure goes to the standard error stream, out of the table.
    const int saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDERR_FILENO);
    if (!open())
        state.SkipWithError("no log");
    std::int64_t since_open = 0;
    for (auto _ : state) {
        info(target, "[moteur] {}", text);
        // Below the bound, a fresh log before the waiting bytes come near it.
        if (!at_bound && ++since_open == 4096) {
            since_open = 0;
            if (logger->pending_size() > bound / 2) {
                state.PauseTiming();
                open();
                state.ResumeTiming();
            }
        }
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(null);
    set_logger(nullptr);
    set_max_level(LevelFilter::Off);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(raw_write_loop);
BENCHMARK(raw_locked_write_loop);
BENCHMARK(raw_write_fstat_loop);
// Without rotation, to compare like with like; then with the 2,000,000-byte keep-one limit.
BENCHMARK(through_the_service)->Arg(std::int64_t{1} << 40)->Arg(2'000'000);
BENCHMARK(waiting_records)->Arg(0)->Arg(1);

// Two threads log a record every 200 us while the main thread moves the log aside now and then by
// a plain rename, with nothing made at the name, as a user's `mv` does. In each stretch between
// moves one record sees the mover's moment out: the longest of the stretch. Every other record,
// of either thread, should go on meanwhile. The same threads without moves, for as long, in the
// same run, are the baseline: what the machine's load alone does to a record.
// A record's time, and whether its thread slept during it, as on a lock held by another thread,
// rather than only being kept from the processor by the machine's load.
struct Timing {
    double ms;
    bool slept;
    bool operator<(const Timing& other) const { return ms < other.ms; }
};

struct Timed {
    std::vector<Timing> others;  // every record but the one that saw a moment out
    std::vector<Timing> waiters; // per stretch, the longest record
};

long voluntary_switches() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

Timed records_while_moved(int stretches, bool move) {
    using Clock = std::chrono::steady_clock;
    ScratchDir dir;
    auto logger = FileLogService{}
                      .base_name("service")
                      .max_level(LevelFilter::Info)
                      .time_zone(TimeZone::Local)
                      .setup(dir.path());
    if (!logger)
        std::abort();
    std::atomic<int> stretch{-1};
    // Per thread, per stretch, each record.
    std::vector<std::vector<std::vector<Timing>>> took(
        2, std::vector<std::vector<Timing>>(stretches));
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (;;) {
                const int now = stretch.load();
                if (now >= stretches)
                    return;
                const auto switches = voluntary_switches();
                const auto start = Clock::now();
                info(target, "[moteur] {}", text);
                const std::chrono::duration<double, std::milli> record = Clock::now() - start;
                if (now >= 0)
                    took[t][now].push_back({record.count(), voluntary_switches() != switches});
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    const auto path = dir.path() / "service.log";
    const auto aside = dir.path() / "service.log.1";
    for (int s = 0; s < stretches; ++s) {
        stretch = s;
        // A log not made anew since the last move, on a very busy machine, is not moved again.
        std::error_code missing;
        if (move)
            std::filesystem::rename(path, aside, missing);
        // Past the mover's moment of 200 ms, with room for a busy machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    stretch = stretches;
    for (auto& thread : threads)
        thread.join();
    set_logger(nullptr);
    set_max_level(LevelFilter::Off);
    Timed result;
    for (int s = 0; s < stretches; ++s) {
        std::vector<Timing> all = took[0][s];
        all.insert(all.end(), took[1][s].begin(), took[1][s].end());
        if (all.empty())
            continue;
        const auto longest = std::max_element(all.begin(), all.end());
        result.waiters.push_back(*longest);
        if (move)
            all.erase(longest);
        result.others.insert(result.others.end(), all.begin(), all.end());
    }
    return result;
}

void print_spread(std::string_view what, std::vector<Timing> records) {
    if (records.empty())
        return;
    std::sort(records.begin(), records.end());
    const auto first_over = std::upper_bound(records.begin(), records.end(), Timing{10.0, false});
    const auto slept = std::count_if(first_over, records.end(),
                                     [](const Timing& record) { return record.slept; });
    fmt::print("{:<52} median {:7.3f} ms, 99.9th {:7.3f} ms, longest {:7.3f} ms, over 10 ms: {} of "
               "{} ({} slept in the call)\n",
               what, records[records.size() / 2].ms, records[records.size() * 999 / 1000].ms,
               records.back().ms, records.end() - first_over, records.size(), slept);
}

void report_moves(int moves) {
    const auto still = records_while_moved(moves, false);
    const auto moved = records_while_moved(moves, true);
    fmt::print("\nTwo threads logging every 200 us, {} stretches of 300 ms:\n", moves);
    print_spread("records during plain moves, but those that waited:", moved.others);
    print_spread("records without moves (baseline):", still.others);
    print_spread("the record that saw each mover's moment out:", moved.waiters);
}

// Prints the usual table, then each benchmark's median rate beside the raw loop's.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end())
                continue;
            if (run.run_type == Run::RT_Iteration)
                rates_[run.run_name.str()].push_back(rate->second);
            else if (run.aggregate_name == "median")
                medians_[run.run_name.str()] = rate->second;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (auto& [name, rates] : rates_)
            if (!medians_.contains(name) && !rates.empty()) {
                std::nth_element(rates.begin(), rates.begin() + rates.size() / 2, rates.end());
                medians_[name] = rates[rates.size() / 2];
            }
        const auto raw = medians_.find("raw_write_loop");
        const auto looked = medians_.find("raw_write_fstat_loop");
        if (raw == medians_.end() || raw->second <= 0 || looked == medians_.end() ||
            looked->second <= 0)
            return;
        fmt::print("\n{:<40} {:>18} {:>8} {:>14}\n", "", "records per second", "x raw",
                   "x write+fstat");
        for (const auto& [name, rate] : medians_)
            fmt::print("{:<40} {:>18.0f} {:>8.2f} {:>14.2f}\n", name, rate, rate / raw->second,
                       rate / looked->second);
        const auto below = medians_.find("waiting_records/0");
        const auto at = medians_.find("waiting_records/1");
        if (below != medians_.end() && at != medians_.end() && below->second > 0)
            fmt::print("waiting records at their bound: {:.2f} x the rate below it\n",
                       at->second / below->second);
    }

  private:
    std::map<std::string, std::vector<double>> rates_;
    std::map<std::string, double> medians_;
};

} // namespace

int main(int argc, char** argv) {
    // Several rounds in shuffled order by default, so that drift in the machine's load or in
    // its page cache does not favour whichever benchmark runs first.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_display_aggregates_only=true";
    const bool asked = std::any_of(args.begin(), args.end(), [](const char* arg) {
        return std::string_view(arg).starts_with("--benchmark_repetitions");
    });
    // The moves take half a minute: run unless a filter leaves them out.
    const bool filtered = std::any_of(args.begin(), args.end(), [](const char* arg) {
        const std::string_view given(arg);
        return given.starts_with("--benchmark_filter") && given.find("moves") == given.npos;
    });
    if (!asked)
        args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!filtered)
        report_moves(100);
}
