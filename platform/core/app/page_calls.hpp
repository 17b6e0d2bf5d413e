// Where the page's calls run: a few threads of their own, never the workers of the application's
// asynchronous runtime. A page call may wait (for a file, for the main thread); the runtime's
// tasks, the engine's watch among them, must go on whatever the page does.
#pragma once

#include <cstddef>
#include <functional>

namespace desk {

inline constexpr std::size_t PAGE_CALL_THREADS = 4;

// Runs each piece of work handed to it on one of `threads` threads of its own, in no set order.
// The threads last as long as the function and its copies, and are not waited for beyond the
// work they are doing when the last copy goes.
using PageCallExecutor = std::function<void(std::function<void()>)>;
PageCallExecutor page_call_executor(std::size_t threads = PAGE_CALL_THREADS);

} // namespace desk
