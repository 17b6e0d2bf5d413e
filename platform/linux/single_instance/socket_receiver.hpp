// The receiver of later launches on Linux, standing in for a hidden window: a Unix socket that
// only this user can reach. One thread takes the connections; each is served on a thread of its
// own, which reads one frame, hands a second launch to the sink and answers with the result
// word, so that a peer that stalls holds up no other while places remain.
#pragma once

#include "platform/core/single_instance/instance_system.hpp"
#include "platform/linux/process/unique_fd.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>

namespace desk::single_instance {

struct ReceiverLimits {
    // How long a connection may take to deliver its whole frame: no longer than a sender would
    // wait for its answer.
    std::chrono::milliseconds frame{10'000};
    // How many connections may be in progress at once; more are left waiting in the socket's
    // queue and taken, oldest first, as places come free, so that a launch behind peers that
    // stall is served once their frame limit cuts them off. Far more than launches a person
    // makes at once, few enough that a flood of connections cannot run the process out of
    // threads or descriptors.
    std::size_t connections = 32;
};

class SocketReceiver final : public Held {
  public:
    using Limits = ReceiverLimits;

    // Listens at `path`, replacing a socket left there by an instance that ended without
    // removing it (the caller holds the guard, so nobody else listens there). Anything at
    // `path` that is not a socket is left alone and the receiver is not made.
    static std::expected<std::unique_ptr<SocketReceiver>, std::string>
    open(const std::filesystem::path& path, LaunchSink sink, Limits limits = {});

    // Stops the threads, closes the socket and removes it, unless another one has taken its
    // place meanwhile. Connections still reading are cut off at once; the sink must return
    // once its owner stops taking launches, or this waits for it.
    ~SocketReceiver() override;

  private:
    // A socket bound and listening, with what identifies its file.
    struct Listening {
        std::filesystem::path path;
        posix::UniqueFd socket;
        posix::UniqueFd stop;  // readable once the receiver is to stop
        posix::UniqueFd freed; // readable once a connection is done with and its place free
        dev_t device = 0;
        ino_t inode = 0;
    };

  public:
    SocketReceiver(Listening listening, LaunchSink sink, Limits limits);

  private:
    // A connection being served on its own thread.
    struct Connection {
        std::thread thread;
        std::atomic<bool> finished = false;
    };

    void run();
    void admit(posix::UniqueFd connection);
    // Joins the threads of the connections that are done with.
    void reap_finished();
    void serve(int connection) const;

    Listening listening_;
    LaunchSink sink_;
    Limits limits_;
    // Touched by the accepting thread only, and by the destructor once that thread has ended.
    std::list<Connection> connections_;
    std::thread thread_;
};

} // namespace desk::single_instance
