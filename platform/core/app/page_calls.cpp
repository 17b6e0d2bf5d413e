#include "platform/core/app/page_calls.hpp"

#include "platform/core/runtime/async_runtime.hpp"

#include <boost/asio/post.hpp>

#include <memory>

namespace desk {

PageCallExecutor page_call_executor(std::size_t threads) {
    // A pool of its own, with the runtime's rules for its end: stopped without waiting for
    // queued work, and able to go from one of its own threads (a call may hold the last copy).
    auto pool = std::make_shared<AsyncRuntime>(threads);
    return [pool](std::function<void()> work) {
        boost::asio::post(pool->executor(), std::move(work));
    };
}

} // namespace desk
