// Watches a log file that other processes start anew now and then, and keeps every file that
// has borne its name open, so that each one can still be read once it has been deleted. What a
// file held when it lost its name is what anyone could ever read of it; bytes written to it
// after that reached nobody.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace desk::log::test {

class Follower {
  public:
    struct File {
        std::string bytes;       // everything written to it, up to the end of the watch
        std::uint64_t named = 0; // its size when it was first seen without its name
    };

    // Starts watching at once, from a thread of its own.
    explicit Follower(std::filesystem::path path);
    ~Follower();
    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;

    // Ends the watch and reads every file kept, in the order they bore the name.
    std::vector<File> stop();

    // Whether `text` stands in any file kept so far, named or not.
    bool seen(std::string_view text);

  private:
    struct Kept {
        int fd = -1;
        std::uint64_t ino = 0;
        std::uint64_t dev = 0;
        bool named = true;
        File file;
    };
    void watch();
    void look();
    void read_new(Kept& kept);

    const std::filesystem::path path_;
    std::mutex mutex_;
    std::vector<Kept> kept_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The bytes each file held while it bore the name, in order, and what went to files with no
// name: the text of every file's named part, and how many bytes the files held after.
struct Followed {
    std::string named;
    std::uint64_t after_deletion = 0;
    std::uint64_t largest = 0;
    std::size_t files = 0;
};
Followed summarise(const std::vector<Follower::File>& files);

} // namespace desk::log::test
