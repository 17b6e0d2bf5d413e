#include "platform/core/runtime/async_runtime.hpp"

#include <boost/asio/co_spawn.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>

namespace desk {

namespace {

std::size_t default_workers() {
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

// A failed task must not take the runtime with it, and the log may be what failed, so the
// report goes to the standard error stream.
void report_failure(std::exception_ptr failure) {
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "asynchronous task failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "asynchronous task failed\n");
    }
}

} // namespace

AsyncRuntime::AsyncRuntime() : AsyncRuntime(default_workers()) {}

AsyncRuntime::AsyncRuntime(std::size_t workers)
    : pool_(std::make_shared<Pool>(std::max<std::size_t>(1, workers))) {}

AsyncRuntime::~AsyncRuntime() {
    pool_->stop();
    if (!pool_->get_executor().running_in_this_thread()) {
        pool_->join();
        pool_->drop_pending();
        return;
    }
    // A worker cannot join itself; it returns to the pool after this, and then ends.
    std::thread([pool = pool_] {
        pool->join();
        pool->drop_pending();
    }).detach();
}

void AsyncRuntime::spawn(boost::asio::awaitable<void> task) {
    boost::asio::co_spawn(*pool_, std::move(task), report_failure);
}

} // namespace desk
