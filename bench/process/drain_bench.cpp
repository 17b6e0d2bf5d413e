// The host's CPU time while a helper that an ended engine left behind writes flat out into the
// engine's standard output, beside the CPU time of a plain loop that reads the same helper's
// bytes from a pipe into a 64 KiB buffer and drops them, measured in the same run. The engine is
// the "ecrit" fixture, which writes nothing and ends at once; its helper starts writing at the
// engine's end and exits when it has written everything. Both figures cover the process as a
// whole, every thread included, from the spawn to the helper's exit; rounds alternate.
//
//   drain_bench [MiB] [rounds]        (1024 MiB, 9 rounds by default)
#include "platform/core/process/child_processes.hpp"
#include "platform/core/runtime/async_runtime.hpp"
#include "platform/linux/process/spawn_process.hpp"
#include "platform/linux/process/unique_fd.hpp"
#include "tests/fixtures/support.hpp"

#include <fmt/format.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Figure {
    double cpu = 0; // seconds of this process's CPU time
    double wall = 0;
};

// The helper is this process's child once its engine has ended (this process is their
// subreaper): its end is waited for like any child's.
void wait_for_helper(const fixture::LeftHelpers& helpers) {
    for (pid_t pid : helpers.pids())
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
}

std::filesystem::path helper_file(int round, const char* kind) {
    return std::filesystem::temp_directory_path() /
           fmt::format("vd-drain-bench-{}-{}-{}", ::getpid(), kind, round);
}

// The facility: the engine's end event, then the drain reads the helper's bytes.
Figure through_the_facility(desk::AsyncRuntime& runtime, desk::ChildProcesses& processes,
                            int round) {
    fixture::LeftHelpers helpers(helper_file(round, "facility"));
    fixture::ScopedEnv env{{"VD_FIXTURE_HELPER", helpers.file()}};
    const double cpu = cpu_seconds();
    const auto start = Clock::now();
    auto spawned = processes.spawn(desk::ChildCommand(fixture::engine("ecrit")).arg("--managed"));
    if (!spawned) {
        fmt::print(stderr, "spawn: {}\n", spawned.error());
        std::exit(1);
    }
    const auto events = fixture::collect(runtime, std::move(spawned->events));
    if (events.empty() || !std::holds_alternative<desk::ChildExit>(events.back())) {
        fmt::print(stderr, "the engine's end did not come\n");
        std::exit(1);
    }
    wait_for_helper(helpers);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::move(spawned->handle).release();
    return {cpu_seconds() - cpu, wall};
}

// The baseline: the same engine and helper on a pipe this loop reads and drops.
Figure read_and_drop(int round) {
    fixture::LeftHelpers helpers(helper_file(round, "plain"));
    fixture::ScopedEnv env{{"VD_FIXTURE_HELPER", helpers.file()}};
    auto pipe = desk::posix::make_pipe();
    if (!pipe) {
        fmt::print(stderr, "pipe: {}\n", pipe.error());
        std::exit(1);
    }
    const double cpu = cpu_seconds();
    const auto start = Clock::now();
    auto pid = desk::posix::spawn_process(
        desk::ChildCommand(fixture::engine("ecrit")),
        {.input = std::nullopt, .output = pipe->write.get(), .error = std::nullopt});
    if (!pid) {
        fmt::print(stderr, "spawn: {}\n", pid.error());
        std::exit(1);
    }
    pipe->write.reset();
    std::vector<char> buffer(64 * 1024);
    while (::read(pipe->read.get(), buffer.data(), buffer.size()) > 0) {
    }
    while (::waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    wait_for_helper(helpers);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return {cpu_seconds() - cpu, wall};
}

} // namespace

int main(int argc, char** argv) {
    const long long mib = argc > 1 ? std::atoll(argv[1]) : 1024;
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 9);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    fixture::ScopedEnv bytes{{"VD_FIXTURE_HELPER_BYTES", std::to_string(mib * 1024 * 1024)}};
    desk::AsyncRuntime runtime{2};
    auto processes = desk::make_child_processes(runtime);

    fmt::print("a helper writes {} MiB flat out after its engine's end; CPU time of this process\n",
               mib);
    fmt::print("{:<6} {:>14} {:>14} {:>8} {:>14} {:>14}\n", "round", "facility cpu", "plain cpu",
               "ratio", "facility wall", "plain wall");
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const Figure plain = read_and_drop(round);
        const Figure facility = through_the_facility(runtime, *processes, round);
        ratios.push_back(facility.cpu / plain.cpu);
        fmt::print("{:<6} {:>12.3f} s {:>12.3f} s {:>7.2f}x {:>12.3f} s {:>12.3f} s\n", round + 1,
                   facility.cpu, plain.cpu, ratios.back(), facility.wall, plain.wall);
    }
    std::ranges::sort(ratios);
    fmt::print("ratio facility / plain: {:.2f}x to {:.2f}x, median {:.2f}x over {} rounds\n",
               ratios.front(), ratios.back(), ratios[ratios.size() / 2], rounds);
}
