// Small fixtures for the single-instance tests: a private scratch directory, a child process
// that sets something up, reports one byte and then waits to be killed, and a made-up
// environment.
#pragma once

#include "platform/core/app/paths.hpp"

#include <csignal>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace single_instance_test {

class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "desk-si-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch directory");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Forks; the child runs `prepare`, hands its one-byte result to the parent and stays until
// killed, holding whatever it made. The parent gets the byte from report() and kills the
// child with kill() or at the latest when this ends.
class WaitingChild {
  public:
    template <class Prepare> explicit WaitingChild(Prepare prepare) {
        int channel[2];
        if (::pipe(channel) != 0)
            throw std::runtime_error("cannot make a pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            const char byte = prepare();
            [[maybe_unused]] auto written = ::write(channel[1], &byte, 1);
            for (;;)
                ::pause();
        }
        ::close(channel[1]);
        if (pid_ < 0 || ::read(channel[0], &report_, 1) != 1)
            report_ = '\0';
        ::close(channel[0]);
    }
    ~WaitingChild() { kill(); }
    WaitingChild(const WaitingChild&) = delete;
    WaitingChild& operator=(const WaitingChild&) = delete;

    char report() const { return report_; }
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    char report_ = '\0';
};

// An environment that holds exactly these variables.
inline desk::Paths::Environment environment(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        auto found = variables.find(std::string(name));
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
}

// Becomes the unprivileged user "nobody"; false when that is not allowed.
inline bool become_nobody() {
    return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

} // namespace single_instance_test
