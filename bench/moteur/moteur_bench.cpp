// The engine supervisor's two measured goals, each beside a baseline measured in the same run:
//
// 1. Engine output lines per second reaching the log file, beside `cat` copying the same bytes
//    from the same engine through a pipe into a file. Both counts of lines are checked: no line
//    may be lost. Two engines: one writing each line with its own write (as an engine that
//    flushes every line does), one writing 64 KiB blocks.
// 2. Time from quit (arreter_moteur) to its return with a cooperative engine, beside a bare
//    sleep of DELAI_ARRET, the pause the stop must make anyway. Each quit runs in a fresh
//    process, since the stop flag is set once per process.
//
//   moteur_bench [lines]        (200000 lines by default)
//
// quit_to_end.sh beside it measures the same quit with the real host as a whole process.
#include "platform/core/app/testing/headless_host.hpp"
#include "platform/core/log/file_logger.hpp"
#include "platform/core/process/child_processes.hpp"
#include "platform/core/runtime/async_runtime.hpp"
#include "src/moteur.hpp"
#include "tests/fixtures/engine_directory.hpp"
#include "tests/fixtures/support.hpp"

#include <fmt/format.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view LINE = "12:00:00 panneau COM1 actif 118.000 attente 136.975 retro 70";

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "vd-moteur-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

std::size_t count_lines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::size_t lines = 0;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        lines += std::count(buffer, buffer + in.gcount(), '\n');
        if (!in)
            break;
    }
    return lines;
}

// The file logger the host installs, and a note of when a given message has gone through it.
class WatchedLogger final : public desk::log::Logger {
  public:
    WatchedLogger(std::shared_ptr<desk::log::FileLogger> file, std::string awaited)
        : file_(std::move(file)), awaited_(std::move(awaited)) {}
    void log(const desk::log::Record& record) override {
        file_->log(record);
        if (record.message == awaited_) {
            std::lock_guard lock(mutex_);
            seen_ = true;
            changed_.notify_all();
        }
    }
    bool wait(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return seen_; });
    }

  private:
    std::shared_ptr<desk::log::FileLogger> file_;
    std::string awaited_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool seen_ = false;
};

struct Run {
    double seconds;
    std::size_t lines;
};

// The fixture engine's settings for `lines` lines written `per_write` at a time.
void set_engine_output(std::size_t lines, std::size_t per_write) {
    std::string block;
    for (std::size_t i = 0; i < per_write; ++i)
        block += std::string(LINE) + "\\n";
    ::setenv("VD_FIXTURE_OUT", block.c_str(), 1);
    ::setenv("VD_FIXTURE_REPEAT", std::to_string(lines / per_write).c_str(), 1);
    ::unsetenv("VD_FIXTURE_ERR");
    ::unsetenv("VD_FIXTURE_CODE");
}

Run through_cat(const fs::path& out) {
    const std::string script =
        fmt::format("'{}' | cat > '{}'", fixture::engine("ecrit").string(), out.string());
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        std::abort();
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return {elapsed.count(), count_lines(out)};
}

Run through_supervisor(const fs::path& dir) {
    desk::log::FileLogConfig config;
    config.directory = dir;
    config.base_name = "vantorel-dudivu";
    config.time_zone = desk::log::TimeZone::Local;
    // No rotation here, so that every line can be counted afterwards.
    auto file = desk::log::FileLogger::open(config);
    if (!file)
        std::abort();
    auto logger = std::make_shared<WatchedLogger>(*file, "[moteur] arrêté à la demande de l'app");
    desk::log::set_logger(logger);
    desk::log::set_max_level(desk::log::LevelFilter::Info);

    auto runtime = std::make_shared<desk::AsyncRuntime>();
    desk::testing::HeadlessOptions options;
    options.processes = desk::make_child_processes(*runtime);
    options.runtime = runtime;
    desk::testing::HeadlessHost app(std::move(options));
    // The end then counts as asked for: no restart follows it.
    vd::ARRET_DEMANDE = true;

    const auto start = Clock::now();
    auto child = app.handle().processes().spawn(desk::ChildCommand(fixture::engine("ecrit")));
    if (!child)
        std::abort();
    runtime->spawn(vd::surveiller_moteur(app.handle(), std::move(child->events)));
    if (!logger->wait(120s))
        std::abort();
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    desk::log::set_logger(nullptr);
    return {elapsed.count(), count_lines((*file)->path()) - 1};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void throughput(std::size_t lines, std::size_t per_write, const char* label) {
    set_engine_output(lines, per_write);
    const std::size_t expected = lines / per_write * per_write;
    std::vector<double> cat_rates, log_rates;
    bool lost = false;
    for (int round = 0; round < 5; ++round) {
        ScratchDir dir;
        const Run cat = through_cat(dir.path() / "cat.out");
        const Run log = through_supervisor(dir.path());
        lost = lost || cat.lines != expected || log.lines != expected;
        cat_rates.push_back(cat.lines / cat.seconds);
        log_rates.push_back(log.lines / log.seconds);
    }
    const double c = median(cat_rates), l = median(log_rates);
    fmt::print("{:<28} {:>12.0f} {:>12.0f} {:>8.2f} x   {}\n", label, l, c, l / c,
               lost ? "LINES LOST" : "no line lost");
}

// One quit, in this process: a cooperative engine is launched, then stopped.
int quit_once() {
    ScratchDir dir;
    fs::create_symlink(fixture::engine("obeit"), dir.path() / vd::NOM_MOTEUR);
    auto runtime = std::make_shared<desk::AsyncRuntime>();
    desk::testing::HeadlessOptions options;
    auto processes = std::make_shared<fixture::EngineDirectory>(
        desk::make_child_processes(*runtime), dir.path());
    options.processes = processes;
    options.runtime = runtime;
    desk::testing::HeadlessHost app(std::move(options));
    app.handle().state().manage(vd::Moteur{});
    if (!vd::lancer_moteur(app.handle()))
        return 1;
    std::this_thread::sleep_for(100ms); // the engine is up and waiting for its input
    const auto start = Clock::now();
    vd::arreter_moteur(app.handle());
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    fmt::print("{:.1f}\n", elapsed.count());
    return fixture::alive(processes->started().at(0)) ? 1 : 0;
}

double quit_in_fresh_process(const char* self) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    const char* argv[] = {self, "--quit-once", nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, self, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    std::string out;
    char buffer[64];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fmt::print("  (a quit left its engine running)\n");
    return std::stod(out);
}

void quit_to_end(const char* self) {
    std::vector<double> quits, sleeps;
    for (int round = 0; round < 7; ++round) {
        quits.push_back(quit_in_fresh_process(self));
        const auto start = Clock::now();
        std::this_thread::sleep_for(vd::DELAI_ARRET);
        sleeps.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    fmt::print("{:<28} {:>9.1f} ms {:>9.1f} ms   goal <= 700 ms\n", "quit to end, cooperative",
               median(quits), median(sleeps));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--quit-once")
        return quit_once();
    const std::size_t lines = argc == 2 ? std::stoul(argv[1]) : 200'000;

    fmt::print("engine output to the log, {} lines of {} bytes, median of 5 runs\n", lines,
               LINE.size() + 1);
    fmt::print("{:<28} {:>12} {:>12} {:>10}\n", "engine writes", "log lines/s", "cat lines/s",
               "ratio");
    throughput(lines, 1, "one line per write");
    throughput(lines, 1000, "64 KiB blocks");
    fmt::print("\n{:<28} {:>12} {:>12}\n", "", "arreter_moteur", "DELAI_ARRET sleep");
    quit_to_end(argv[0]);
    return 0;
}
