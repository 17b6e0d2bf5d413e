// The receiver of later launches on Linux, standing in for a hidden window: a Unix socket that
// only this user can reach. One thread takes the connections and reads them all at once, each
// as far as its bytes have come, so that a peer that stalls costs a descriptor and holds up no
// other: a launch's frame is read as soon as it arrives, however many peers wait beside it. A
// whole frame goes to the sink on that thread, which waits for it: launches are handled one at
// a time, as a window handles its messages.
#pragma once

#include "platform/core/single_instance/frame.hpp"
#include "platform/core/single_instance/instance_system.hpp"
#include "platform/linux/process/unique_fd.hpp"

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
    // How many connections may be open at once. A new connection beyond it, or one the process
    // has no descriptor left for, takes the place of the oldest still open, which is the one
    // that has stalled longest: a launch is read at once, never queued behind them. Far more
    // than launches a person makes at once; the receiver never takes more than a quarter of the
    // process's descriptors.
    std::size_t connections = 512;
    // How many bytes of unfinished frames are kept in all; past it the oldest connections are
    // let go first. Room for the largest frame, however many peers send pieces of theirs.
    std::size_t buffered = 4 * std::size_t{MAX_PAYLOAD_SIZE};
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
    // place meanwhile. Connections still reading are cut off at once; the sink must return
    // once its owner stops taking launches, or this waits for it.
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
    // A connection whose frame is still coming, oldest first in connections_.
    struct Connection {
        posix::UniqueFd socket;
        FrameReader reader;
        std::chrono::steady_clock::time_point deadline;
        std::size_t buffered = 0;
    };
    using Connections = std::list<Connection>;

    void run();
    // Takes every connection waiting in the socket's queue; false when the thread is to stop.
    bool accept_waiting();
    void admit(posix::UniqueFd socket);
    // Reads what has come on `connection`; true once it is done with, whichever way.
    bool read_from(Connection& connection);
    void answer(Connection& connection) const;
    void drop(Connections::iterator connection);

    Listening listening_;
    LaunchSink sink_;
    Limits limits_;
    // Touched by the receiving thread only, and by the destructor once that thread has ended.
    Connections connections_;
    std::size_t buffered_ = 0;
    std::thread thread_;
};

} // namespace desk::single_instance
