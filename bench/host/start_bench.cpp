// Start-up benchmark of the host beside a minimal WebKitGTK program showing the same page:
// time from the process's start to the page's first frame, the process's peak resident size,
// and the median time of a call from the page to the host and back. Both programs run in turn,
// the same number of times, on the display the caller provides.
//
//   start_bench <host dir> <baseline program> [runs] [round trips]
//
// <host dir> holds the host's test build as "vantorel-dudivu" with an engine beside it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto LINGER = 1500ms; // both programs stay this long after their first frame

std::int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct Run {
    double start_ms = 0; // process start to first frame
    double peak_mib = 0; // the process's own peak resident set
    double round_trip_ms = 0;
};

struct Child {
    pid_t pid = -1;
    int out = -1; // its standard output
};

Child spawn(const std::string& program, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        env_text.emplace_back(*e);
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> env;
    for (auto& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);

    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        std::exit(2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    Child child;
    if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, env.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    child.out = pipe_fds[0];
    return child;
}

std::string read_line(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

double wait_peak_mib(pid_t pid) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// One request on the host's control socket; nothing while it is not listening yet.
std::optional<std::string> ask(const std::string& socket_path, const std::string& line) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return std::nullopt;
    }
    std::string request = line + "\n";
    (void)!write(fd, request.data(), request.size());
    std::string answer = read_line(fd);
    close(fd);
    return answer;
}

// The page's clock is coarsened to the millisecond, finer than one call: calls are timed in
// batches of 50, and the median of the batches' per-call times is the figure.
std::string round_trip_script(int trips, const std::string& call) {
    return "const per = []; for (let b = 0; b < Math.max(1, Math.floor(" + std::to_string(trips) +
           " / 50)); b++) { const s = performance.now(); for (let i = 0; i < 50; i++) await " +
           call +
           "; per.push((performance.now() - s) / 50); } per.sort((a, b) => a - b); "
           "return per[Math.floor(per.length / 2)];";
}

Run run_baseline(const std::string& program, int trips) {
    Run run;
    const auto started = now_ns();
    Child child = spawn(program, {"BENCH_ROUND_TRIPS=" + std::to_string(trips),
                                  "BENCH_LINGER_MS=" + std::to_string(LINGER.count())});
    for (std::string line; !(line = read_line(child.out)).empty();) {
        long long value = 0;
        double ms = 0;
        if (std::sscanf(line.c_str(), "first-paint %lld", &value) == 1)
            run.start_ms = (value - started) / 1e6;
        else if (std::sscanf(line.c_str(), "round-trip-median-ms %lf", &ms) == 1)
            run.round_trip_ms = ms;
    }
    close(child.out);
    run.peak_mib = wait_peak_mib(child.pid);
    return run;
}

Run run_host(const fs::path& host_dir, int trips, int index) {
    Run run;
    const fs::path home = fs::temp_directory_path() /
                          ("start-bench-" + std::to_string(getpid()) + "-" + std::to_string(index));
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    const std::string control = (home / "control.sock").string();
    const auto started = now_ns();
    Child child =
        spawn((host_dir / "vantorel-dudivu").string(),
              {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
               "XDG_CONFIG_HOME=" + (home / "config").string(),
               "XDG_CONFIG_DIRS=" + (home / "xdg").string(),
               "XDG_CACHE_HOME=" + (home / "cache").string(),
               "XDG_RUNTIME_DIR=" + (home / "run").string(),
               "DESK_REGISTRY_MACHINE=" + (home / "machine").string(),
               "DESK_REGISTRY_USER=" + (home / "user").string(), "DESK_TEST_CONTROL=" + control});
    std::int64_t painted = 0;
    for (int i = 0; i < 600 && !painted; ++i) {
        auto answer = ask(control, "#first-paint");
        long long value = 0;
        if (answer && std::sscanf(answer->c_str(), "ok %lld", &value) == 1)
            painted = value;
        else
            std::this_thread::sleep_for(20ms);
    }
    run.start_ms = (painted - started) / 1e6;
    const auto linger_until = std::chrono::steady_clock::now() + LINGER;
    auto answer =
        ask(control, round_trip_script(trips, "window.__DESK__.invoke('desk:app|version')"));
    if (answer)
        std::sscanf(answer->c_str(), "ok %lf", &run.round_trip_ms);
    std::this_thread::sleep_until(linger_until);
    kill(child.pid, SIGTERM);
    close(child.out);
    run.peak_mib = wait_peak_mib(child.pid);
    fs::remove_all(home);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <host dir> <baseline program> [runs] [round trips]\n",
                     argv[0]);
        return 2;
    }
    const fs::path host_dir = argv[1];
    const std::string baseline = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    const int trips = argc > 4 ? std::atoi(argv[4]) : 500;

    std::vector<double> host_start, host_peak, host_trip, base_start, base_peak, base_trip;
    for (int i = 0; i < runs; ++i) {
        // Taking turns, so that a slow spell of the machine weighs on both alike.
        Run b = run_baseline(baseline, trips);
        Run h = run_host(host_dir, trips, i);
        base_start.push_back(b.start_ms);
        base_peak.push_back(b.peak_mib);
        base_trip.push_back(b.round_trip_ms);
        host_start.push_back(h.start_ms);
        host_peak.push_back(h.peak_mib);
        host_trip.push_back(h.round_trip_ms);
        std::printf("run %d: host %.1f ms %.1f MiB %.3f ms/call | baseline %.1f ms %.1f MiB "
                    "%.3f ms/call\n",
                    i + 1, h.start_ms, h.peak_mib, h.round_trip_ms, b.start_ms, b.peak_mib,
                    b.round_trip_ms);
    }
    const double hs = median(host_start), bs = median(base_start);
    const double hp = median(host_peak), bp = median(base_peak);
    const double ht = median(host_trip), bt = median(base_trip);
    std::printf("\nmedians over %d runs each\n", runs);
    std::printf("start to first frame: host %.1f ms, baseline %.1f ms, ratio %.2f (goal <= 1.15)\n",
                hs, bs, hs / bs);
    std::printf(
        "peak resident set:    host %.1f MiB, baseline %.1f MiB, ratio %.2f (goal <= 1.2)\n", hp,
        bp, hp / bp);
    std::printf("page-host-page call:  host %.3f ms (goal <= 1 ms), bare channel %.3f ms\n", ht,
                bt);
    return 0;
}
