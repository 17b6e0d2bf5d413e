// The GTK main thread: work handed to it from any thread, and calls that wait for its answer.
// GTK and WebKit objects may only be touched there.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace desk::gtk {

class MainThread {
  public:
    // The calling thread becomes the main thread.
    MainThread() : id_(std::this_thread::get_id()) {}

    bool is_current() const { return std::this_thread::get_id() == id_; }

    // Runs `work` at the loop's next turn, after what is already queued; from any thread.
    void post(std::function<void()> work) const;
    // Runs `work` once `delay` has passed, on a later turn of the loop; from any thread.
    void after(std::chrono::milliseconds delay, std::function<void()> work) const;

    // Runs `work` on the main thread and gives its result: at once when already there,
    // otherwise through the queue, waiting for the loop to get to it.
    template <class F> auto call(F&& work) const -> decltype(work()) {
        if (is_current())
            return work();
        using R = decltype(work());
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
        auto result = task->get_future();
        post([task] { (*task)(); });
        return result.get();
    }

  private:
    std::thread::id id_;
};

} // namespace desk::gtk
