// Running a piece of work on a thread of its own with a chosen stack size, and waiting for it.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace desk {

// The text of a system error code: the system's message, then " (os error N)".
std::string os_error_text(int code);

// Starts `work` on a new thread named `name` whose stack is exactly `stack_size` bytes and
// joins it before returning. std::thread cannot choose its stack size, hence the platform call.
// Fails, without running `work`, when the thread cannot be created.
std::expected<void, std::string> run_on_thread_and_join(const std::string& name,
                                                        std::size_t stack_size,
                                                        std::function<void()> work);

// The stack size of the calling thread as the system reports it, or 0 when unknown.
std::size_t current_thread_stack_size();

} // namespace desk
