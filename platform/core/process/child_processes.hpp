// The child-process facility: finds programs shipped beside the host, starts them with piped
// standard streams and reports their output line by line, and runs helper commands to their end.
#pragma once

#include "platform/core/process/child_events.hpp"
#include "platform/core/process/child_handle.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace desk {

class AsyncRuntime;

// A program and its arguments. The working directory and the environment are the host's.
struct ChildCommand {
    explicit ChildCommand(std::filesystem::path program) : program(std::move(program)) {}
    ChildCommand& arg(std::string argument) {
        args.push_back(std::move(argument));
        return *this;
    }

    std::filesystem::path program;
    std::vector<std::string> args;
};

struct SpawnedChild {
    ChildEvents events;
    ChildHandle handle;
};

class ChildProcesses {
  public:
    virtual ~ChildProcesses() = default;

    // The program `bare_name` beside the host (see locate_beside), from the host's executable
    // path as resolved once per process.
    virtual std::expected<std::filesystem::path, std::string>
    locate(std::string_view bare_name) const = 0;

    // Starts the program with its three standard streams piped and no window of its own. Its
    // output is cut into lines (LineReader) and reported with its end through the returned
    // events, from threads of the facility; a send waits until the receiver took the one before.
    virtual std::expected<SpawnedChild, std::string> spawn(const ChildCommand& command) = 0;

    // Runs a program with the host's standard streams and waits for its end. A program given by
    // a bare name is searched in the host's directory, then in the directories of PATH.
    virtual std::expected<ChildExit, std::string> run(const ChildCommand& command) = 0;
};

// The facility of the platform this is built for; the events' receiving tasks run on `runtime`,
// which must outlive every child's events.
std::shared_ptr<ChildProcesses> make_child_processes(AsyncRuntime& runtime);

} // namespace desk
