// Starting a program with posix_spawn: arguments, the standard streams to give it, and a clean
// signal state, whatever the host has blocked or ignored.
#pragma once

#include "platform/core/process/child_processes.hpp"

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>

namespace desk::posix {

// The descriptors that become the child's standard input, output and error; absent ones are
// inherited from the host.
struct StandardStreams {
    std::optional<int> input;
    std::optional<int> output;
    std::optional<int> error;
};

// Starts `command.program` (a path, not searched) with the host's working directory and
// environment. The child gets no other descriptor of the host.
std::expected<pid_t, std::string> spawn_process(const ChildCommand& command,
                                                const StandardStreams& streams);

} // namespace desk::posix
