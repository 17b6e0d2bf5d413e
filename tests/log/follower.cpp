#include "follower.hpp"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace desk::log::test {

Follower::Follower(std::filesystem::path path)
    : path_(std::move(path)), thread_([this] { watch(); }) {}

Follower::~Follower() {
    stop();
}

void Follower::watch() {
    // Often enough that a file is seen long before it is full: a file the watch never saw
    // would count as lost.
    while (!stopping_) {
        look();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    look();
}

void Follower::look() {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat named {};
    const bool exists = fd >= 0 && ::fstat(fd, &named) == 0;
    std::lock_guard lock(mutex_);
    for (auto& kept : kept_) {
        if (!kept.named)
            continue;
        if (exists && kept.ino == named.st_ino && kept.dev == named.st_dev)
            continue;
        struct stat status {};
        ::fstat(kept.fd, &status);
        kept.named = false;
        kept.file.named = static_cast<std::uint64_t>(status.st_size);
    }
    const bool known = std::any_of(kept_.begin(), kept_.end(), [&](const Kept& kept) {
        return kept.ino == named.st_ino && kept.dev == named.st_dev;
    });
    if (exists && !known)
        kept_.push_back(Kept{.fd = fd,
                             .ino = static_cast<std::uint64_t>(named.st_ino),
                             .dev = static_cast<std::uint64_t>(named.st_dev),
                             .file = {}});
    else if (fd >= 0)
        ::close(fd);
}

void Follower::read_new(Kept& kept) {
    char buffer[65536];
    for (;;) {
        const ssize_t n =
            ::pread(kept.fd, buffer, sizeof buffer, static_cast<off_t>(kept.file.bytes.size()));
        if (n <= 0)
            return;
        kept.file.bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

bool Follower::seen(std::string_view text) {
    std::lock_guard lock(mutex_);
    bool found = false;
    for (auto& kept : kept_) {
        read_new(kept);
        found = found || kept.file.bytes.find(text) != std::string::npos;
    }
    return found;
}

std::vector<Follower::File> Follower::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        thread_.join();
    }
    std::vector<File> files;
    for (auto& kept : kept_) {
        read_new(kept);
        if (kept.named)
            kept.file.named = kept.file.bytes.size();
        files.push_back(kept.file);
        ::close(kept.fd);
    }
    kept_.clear();
    return files;
}

Followed summarise(const std::vector<Follower::File>& files) {
    Followed followed;
    followed.files = files.size();
    for (const auto& file : files) {
        const auto named = std::min<std::uint64_t>(file.named, file.bytes.size());
        followed.named.append(file.bytes, 0, named);
        followed.after_deletion += file.bytes.size() - named;
        followed.largest = std::max<std::uint64_t>(followed.largest, file.bytes.size());
    }
    return followed;
}

} // namespace desk::log::test
