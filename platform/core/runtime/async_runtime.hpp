// The application's asynchronous task runtime: a pool of worker threads that runs coroutine
// tasks. A task that waits (for a channel, a timer) is suspended and holds no thread meanwhile.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstddef>
#include <memory>
#include <mutex>

namespace desk {

// The workers' context as the objects bound to it (a channel) hold it: it lasts as long as
// they do, and tells them whether it still runs anything. Once the runtime drops its pending
// operations, waking a task through the context would touch operations already destroyed.
class RuntimeContext {
  public:
    // Runs `wake` unless the context has stopped; the stop waits for a wake under way.
    template <class Wake> void wake_if_running(Wake&& wake) {
        std::lock_guard lock(mutex_);
        if (running_)
            wake();
    }

  protected:
    void stop_running() {
        std::lock_guard lock(mutex_);
        running_ = false;
    }

  private:
    std::mutex mutex_;
    bool running_ = true;
};

class AsyncRuntime {
  public:
    using executor_type = boost::asio::thread_pool::executor_type;

    // One worker per hardware thread unless told otherwise.
    AsyncRuntime();
    explicit AsyncRuntime(std::size_t workers);
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;
    // Stops the workers without waiting for unfinished tasks, whose frames are then dropped.
    // Allowed on a worker itself (the last owner may be a task): the workers are then joined
    // from a thread of their own.
    ~AsyncRuntime();

    executor_type executor() noexcept { return pool_->get_executor(); }

    // A share in the workers' execution context. Objects bound to it (a channel) must not
    // outlive it, yet may be released by threads that outlive the runtime itself. Once the
    // runtime is gone the context runs nothing more; it only lasts.
    std::shared_ptr<RuntimeContext> context_share() const noexcept { return pool_; }

    // Starts `task` on the workers and forgets it: nobody waits for its end. A failure that
    // escapes the task ends that task only; it is reported on the standard error stream.
    void spawn(boost::asio::awaitable<void> task);

  private:
    class Pool : public boost::asio::thread_pool, public RuntimeContext {
      public:
        using thread_pool::thread_pool;
        // Destroys the operations still pending, and with them the frames of the tasks that
        // waited on them: a task waiting on a channel would otherwise keep that channel, and
        // the channel this context, alive for ever. No wake reaches them from then on.
        void drop_pending() {
            stop_running();
            shutdown();
        }
    };

    std::shared_ptr<Pool> pool_;
};

} // namespace desk
