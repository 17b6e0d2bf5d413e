// The facility's threads for one child: a reader per output pipe that reports lines, and a
// waiter that reports the end once the process has ended and both readers are done.
#pragma once

#include "platform/core/process/child_events.hpp"
#include "platform/linux/process/process_record.hpp"
#include "platform/linux/process/unique_fd.hpp"

#include <memory>
#include <string>
#include <thread>

namespace desk::posix {

enum class Stream { Output, Error };

// Body of a reader thread: reads `pipe` to its end and sends each line as it is complete.
void read_lines(UniqueFd pipe, Stream stream, ChildEventSender sender);

// Body of the waiter thread, which owns the readers' threads.
struct Waiter {
    std::shared_ptr<ProcessRecord> record;
    ChildEventSender sender;
    std::thread output_reader;
    std::thread error_reader;

    void run();
};

} // namespace desk::posix
