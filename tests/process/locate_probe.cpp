// Run from a copy placed where a test wants the host to be: locates the program named by its
// argument beside itself, starts it, asks it to stop, and prints what it found and what the
// program said ("path <p>", then "out <line>" for each line, then "exit <code>").
#include "platform/core/process/child_processes.hpp"
#include "platform/core/runtime/async_runtime.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdio>
#include <future>
#include <variant>

namespace {

boost::asio::awaitable<void> print_events(desk::ChildEvents events, std::promise<void> done) {
    while (auto event = co_await events.next()) {
        if (auto* line = std::get_if<desk::StdoutLine>(&*event))
            std::printf("out %s", line->bytes.c_str());
        else if (auto* end = std::get_if<desk::ChildExit>(&*event))
            std::printf("exit %d\n", end->code.value_or(-1));
    }
    done.set_value();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    desk::AsyncRuntime runtime(1);
    auto processes = desk::make_child_processes(runtime);
    const auto path = processes->locate(argv[1]);
    if (!path) {
        std::printf("error %s\n", path.error().c_str());
        return 1;
    }
    std::printf("path %s\n", path->c_str());
    std::fflush(stdout);
    auto child = processes->spawn(desk::ChildCommand(*path).arg("--managed"));
    if (!child) {
        std::printf("error %s\n", child.error().c_str());
        return 1;
    }
    (void)child->handle.write("shutdown\n");
    std::promise<void> done;
    auto finished = done.get_future();
    runtime.spawn(print_events(std::move(child->events), std::move(done)));
    finished.wait();
    return 0;
}
