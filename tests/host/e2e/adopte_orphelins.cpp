// Runs a command as the subreaper of everything it starts: a process that a launcher started and
// left (gio, dex) is adopted by the command instead of by init, so a script finds the processes
// it launched among its own children, whatever else the machine runs.
// Usage: adopte_orphelins <command> [<argument>...]
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <command> [<argument>...]\n", argv[0]);
        return 2;
    }
    // The mark survives exec: the command itself is the subreaper.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::fprintf(stderr, "%s: prctl: %s\n", argv[0], std::strerror(errno));
        return 1;
    }
    ::execvp(argv[1], argv + 1);
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 127;
}
