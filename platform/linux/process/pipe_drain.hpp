// What a child's output pipes carry after the child has ended: the writes of the processes it
// left behind (a shell's `&`, a helper it started), which are no longer the child's. They are
// read and dropped until the last writer closes its end, so that such a process writes on as it
// would beside a pipe nobody listens to, instead of dying of SIGPIPE at its next write.
//
// One thread serves every pipe handed over, started with the first one: it waits on them all,
// reads into one fixed buffer and drops what it read, with no work per line and no growth. It
// holds at most `max_pipes` pipes; past that the one handed over first is closed, and whatever
// still writes to it meets a closed pipe. Destroying the drain stops its thread at once and
// closes every pipe it holds: it never waits for a writer.
#pragma once

#include "platform/linux/process/unique_fd.hpp"

#include <cstddef>
#include <memory>

namespace desk::posix {

class PipeDrain {
  public:
    static constexpr std::size_t max_pipes = 64;

    PipeDrain();
    ~PipeDrain();
    PipeDrain(const PipeDrain&) = delete;
    PipeDrain& operator=(const PipeDrain&) = delete;

    // Takes the reading end of a pipe whose child has ended and every byte of which, up to now,
    // has been read. A pipe whose writers are all gone is closed at once. Never waits.
    void take(UniqueFd pipe);

    // How many pipes are being drained now.
    std::size_t held() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

} // namespace desk::posix
