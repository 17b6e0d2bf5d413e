// A process and all of its descendants, as the process table shows them under /proc.
#pragma once

#include <sys/types.h>

#include <vector>

namespace taskkill {

// The parent of each process alive now (zombies included), as (pid, parent) pairs.
std::vector<std::pair<pid_t, pid_t>> process_parents();

// `root` and every process descended from it. With `freeze`, each one is stopped as soon as it
// is found, and the table is read again until no new descendant appears, so that none can be
// born behind the walk.
std::vector<pid_t> collect_tree(pid_t root, bool freeze);

// Waits until each process has ended (a zombie counts as ended), `limit_ms` at most in all.
// True when all of them have.
bool wait_until_ended(const std::vector<pid_t>& pids, int limit_ms);

} // namespace taskkill
