// taskkill /PID n [/T] [/F]: ends a process, with /T all of its descendants too, with /F by
// force (SIGKILL) instead of asking (SIGTERM). Options may come in any order and any case.
// With /F it returns once every process it killed has ended. Exit code 0 when the processes
// were ended, 128 when there is no such process, 1 for a bad command line or a failure.
#include "tools/taskkill/process_tree.hpp"

#include <signal.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool same_option(std::string_view argument, std::string_view option) {
    if (argument.size() != option.size() || (argument[0] != '/' && argument[0] != '-'))
        return false;
    for (std::size_t i = 1; i < option.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(argument[i])) != option[i])
            return false;
    }
    return true;
}

int usage(const char* problem) {
    std::fprintf(stderr, "ERROR: %s\nusage: taskkill /PID n [/T] [/F]\n", problem);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    bool force = false, tree = false;
    std::optional<pid_t> pid;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (same_option(argument, "/F")) {
            force = true;
        } else if (same_option(argument, "/T")) {
            tree = true;
        } else if (same_option(argument, "/PID")) {
            if (++i == argc)
                return usage("/PID needs a process id");
            const std::string_view text(argv[i]);
            pid_t value = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc() || end != text.data() + text.size() || value <= 0)
                return usage("invalid process id");
            pid = value;
        } else {
            return usage("unknown argument");
        }
    }
    if (!pid)
        return usage("/PID is required");

    if (::kill(*pid, 0) != 0 && errno == ESRCH) {
        std::fprintf(stderr, "ERROR: The process \"%d\" not found.\n", *pid);
        return 128;
    }

    const auto victims = tree ? taskkill::collect_tree(*pid, force) : std::vector<pid_t>{*pid};
    const int signal = force ? SIGKILL : SIGTERM;
    int failures = 0;
    for (const pid_t victim : victims) {
        if (::kill(victim, signal) != 0 && errno != ESRCH) {
            std::fprintf(stderr, "ERROR: The process with PID %d could not be terminated: %s\n",
                         victim, std::strerror(errno));
            ++failures;
        }
    }
    // A killed process ends a moment after the signal; by force, the caller may count on the
    // whole tree being gone when this returns.
    if (force && !taskkill::wait_until_ended(victims, 10'000)) {
        std::fprintf(stderr, "ERROR: some processes did not end in time.\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
