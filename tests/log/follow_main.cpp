// Follows a log file that other processes write and start anew, until every marker has been
// written somewhere, then writes what the files held while they bore the name and says how
// many files there were, how large the largest grew and how many bytes went to deleted files.
//
//   desk_log_follow <log file> <output file> <seconds at most> <marker>...
//
// Exits with 0 once every marker was seen, with 2 when the time ran out first.
#include "follower.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: desk_log_follow <log file> <output file> <seconds> <marker>...\n");
        return 64;
    }
    desk::log::test::Follower follower(argv[1]);
    const std::vector<std::string> markers(argv + 4, argv + argc);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
    bool all_seen = false;
    while (!all_seen && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        all_seen = true;
        for (const auto& marker : markers)
            all_seen = all_seen && follower.seen(marker);
    }
    const auto followed = desk::log::test::summarise(follower.stop());
    std::ofstream(argv[2], std::ios::binary) << followed.named;
    std::printf("files %zu largest %llu after_deletion %llu\n", followed.files,
                static_cast<unsigned long long>(followed.largest),
                static_cast<unsigned long long>(followed.after_deletion));
    return all_seen ? 0 : 2;
}
