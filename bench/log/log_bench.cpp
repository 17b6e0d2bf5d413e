// Records per second written through the logging facade and the file service, beside a raw
// write loop of the same lines into the same kind of file, bare, with the file's lock, and with
// one look at the file after each write, measured in the same run.
#include "platform/core/log/file_log.hpp"
#include "platform/core/log/line_format.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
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

BENCHMARK(raw_write_loop);
BENCHMARK(raw_locked_write_loop);
BENCHMARK(raw_write_fstat_loop);
// Without rotation, to compare like with like; then with the 2,000,000-byte keep-one limit.
BENCHMARK(through_the_service)->Arg(std::int64_t{1} << 40)->Arg(2'000'000);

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
        if (raw == medians_.end() || raw->second <= 0)
            return;
        fmt::print("\n{:<40} {:>18} {:>8}\n", "", "records per second", "x raw");
        for (const auto& [name, rate] : medians_)
            fmt::print("{:<40} {:>18.0f} {:>8.2f}\n", name, rate, rate / raw->second);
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
    if (!asked)
        args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
