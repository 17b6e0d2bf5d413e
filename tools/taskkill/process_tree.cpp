/*
 * Reads the process table from /proc. process_parents pairs each numeric entry with the parent
 * field of its stat file, and collect_tree grows the set of descendants of a root by passes over
 * that list. wait_until_ended opens a pidfd for each process and polls it against one shared
 * deadline. An entry whose stat cannot be read is skipped.
 */
#include "tools/taskkill/process_tree.hpp"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

// glibc 2.36 declares it without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <charconv>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace taskkill {

namespace {

// The whole name must parse, so non-numeric entries such as self are rejected.
bool parse_pid(std::string_view text, pid_t& pid) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    return error == std::errc() && end == text.data() + text.size();
}

// "/proc/<pid>/stat" reads "pid (command) state ppid ...", and the command may itself hold
// blanks and parentheses: the fields after it start at the last ')'.
bool read_parent(pid_t pid, pid_t& parent) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat))
        return false;
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    // After the ')' come the state and then the parent id; the state is read and discarded.
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    return static_cast<bool>(fields >> state >> parent);
}

} // namespace

std::vector<std::pair<pid_t, pid_t>> process_parents() {
    std::vector<std::pair<pid_t, pid_t>> parents;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return parents;
    while (const dirent* entry = ::readdir(proc.get())) {
        pid_t pid = 0, parent = 0;
        if (parse_pid(entry->d_name, pid) && read_parent(pid, parent))
            parents.emplace_back(pid, parent);
    }
    return parents;
}

std::vector<pid_t> collect_tree(pid_t root, bool freeze) {
    std::vector<pid_t> tree{root};
    std::set<pid_t> known{root};
    if (freeze)
        ::kill(root, SIGSTOP);
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : process_parents()) {
            // known keeps a pid from being added twice, and lets a child found earlier in a pass
            // match its own children later in the same pass.
            if (known.contains(parent) && !known.contains(pid)) {
                if (freeze)
                    ::kill(pid, SIGSTOP);
                known.insert(pid);
                tree.push_back(pid);
                grew = true;
            }
        }
        // Without stopping, a single reading is all that can be had.
        if (!freeze)
            break;
    }
    return tree;
}

bool wait_until_ended(const std::vector<pid_t>& pids, int limit_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    bool all = true;
    for (const pid_t pid : pids) {
        // The pidfd becomes readable once the process exits, zombie or not.
        const int fd = ::pidfd_open(pid, 0);
        if (fd < 0)
            continue; // already gone
        pollfd ended{fd, POLLIN, 0};
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The time left is recomputed after each interruption and clamped at 0, so one limit
            // covers every pid and a pid reached after the deadline is polled once without
            // waiting.
            const int ready = ::poll(&ended, 1, static_cast<int>(std::max<long>(0, left.count())));
            if (ready > 0)
                break;
            // 0 means the deadline passed; any failure other than EINTR also counts as not ended.
            if (ready == 0 || errno != EINTR) {
                all = false;
                break;
            }
        }
        ::close(fd);
    }
    return all;
}

} // namespace taskkill
