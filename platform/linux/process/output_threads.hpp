// The facility's threads for one child: a reader per output pipe that reports lines, and a
// waiter that reports the end once the process has ended and the readers are done.
//
// The process's end is what counts, not the end of its pipes: a process it started (a shell's
// `&`, a helper it spawned) may hold them open long after. Once the process has ended, each
// reader takes what its pipe holds at that moment, which includes every byte the process wrote,
// and then stops; what is written later is no longer the child's, and is read and dropped by the
// facility's drain (pipe_drain.hpp) for as long as anyone writes it.
#pragma once

#include "platform/core/process/child_events.hpp"
#include "platform/linux/process/pipe_drain.hpp"
#include "platform/linux/process/process_record.hpp"
#include "platform/linux/process/unique_fd.hpp"

#include <memory>
#include <string>
#include <thread>

namespace desk::posix {

enum class Stream { Output, Error };

// Body of a reader thread: reads `pipe` and sends each line as it is complete, until the end of
// the stream or, once `ended` (an eventfd) is signalled, until the bytes the pipe held then are
// read. A pipe that some process the child left still holds open then goes to `drain`.
void read_lines(UniqueFd pipe, int ended, Stream stream, ChildEventSender sender,
                std::shared_ptr<PipeDrain> drain);

// Body of the waiter thread, which owns the readers' threads and their end signal.
struct Waiter {
    std::shared_ptr<ProcessRecord> record;
    ChildEventSender sender;
    UniqueFd ended;
    std::thread output_reader;
    std::thread error_reader;

    void run();
    // Tells the readers that the process has ended, then waits for them.
    void finish_reading();
};

// The readers' end signal, not yet signalled.
std::expected<UniqueFd, std::string> make_end_signal();

} // namespace desk::posix
