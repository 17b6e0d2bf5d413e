// The receiver of later launches on Linux, standing in for a hidden window: a Unix socket that
// only this user can reach, and one thread that takes one frame per connection, hands a second
// launch to the sink and answers with the result word.
#pragma once

#include "platform/core/single_instance/instance_system.hpp"
#include "platform/linux/process/unique_fd.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace desk::single_instance {

struct ReceiverLimits {
    // How long a connection may take to deliver its whole frame: a peer that stalls holds up
    // the launches behind it for no longer than a sender would wait.
    std::chrono::milliseconds frame{10'000};
};

class SocketReceiver final : public Held {
  public:
    using Limits = ReceiverLimits;

    // Listens at `path`, replacing a socket left there by an instance that ended without
    // removing it (the caller holds the guard, so nobody else listens there). Anything at
    // `path` that is not a socket is left alone and the receiver is not made.
    static std::expected<std::unique_ptr<SocketReceiver>, std::string>
    open(const std::filesystem::path& path, LaunchSink sink, Limits limits = {});

    // Stops the thread, closes the socket and removes it, unless another one has taken its
    // place meanwhile. The sink must return once its owner stops taking launches, or this
    // waits for it.
    ~SocketReceiver() override;

  private:
    // A socket bound and listening, with what identifies its file.
    struct Listening {
        std::filesystem::path path;
        posix::UniqueFd socket;
        posix::UniqueFd stop; // readable once the receiver is to stop
        dev_t device = 0;
        ino_t inode = 0;
    };

  public:
    SocketReceiver(Listening listening, LaunchSink sink, Limits limits);

  private:
    void run();
    void serve(int connection);

    Listening listening_;
    LaunchSink sink_;
    Limits limits_;
    std::vector<char> buffer_;
    std::thread thread_;
};

} // namespace desk::single_instance
