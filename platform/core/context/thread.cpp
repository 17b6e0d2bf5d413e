/*
 * Runs work on a dedicated POSIX thread with a chosen stack size and waits for it. The name and
 * the work travel to the new thread in a heap-allocated Start passed through pthread_create's
 * void* argument. Ownership moves to thread_entry only once creation succeeds, so a failed create
 * frees it on return. In run_on_thread_and_join, AttrGuard destroys the attribute object on every
 * return path.
 */
#include "platform/core/context/thread.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace desk {

std::string os_error_text(int code) {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not live in `buffer`.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

namespace {

struct Start {
    std::string name;
    std::function<void()> work;
};

void* thread_entry(void* arg) {
    // Takes ownership back, so the Start is freed as soon as the work returns.
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    // Linux limits thread names to 15 bytes; a longer one is simply cut.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    start->work();
    return nullptr;
}

struct AttrGuard {
    pthread_attr_t attr;
    AttrGuard() { pthread_attr_init(&attr); }
    ~AttrGuard() { pthread_attr_destroy(&attr); }
    AttrGuard(const AttrGuard&) = delete;
    AttrGuard& operator=(const AttrGuard&) = delete;
};

} // namespace

std::expected<void, std::string> run_on_thread_and_join(const std::string& name,
                                                        std::size_t stack_size,
                                                        std::function<void()> work) {
    AttrGuard guard;
    // A size below the system's minimum makes this fail, and the error is returned before any
    // thread exists.
    if (int rc = pthread_attr_setstacksize(&guard.attr, stack_size); rc != 0)
        return std::unexpected(os_error_text(rc));
    auto start = std::make_unique<Start>(Start{name, std::move(work)});
    pthread_t thread;
    if (int rc = pthread_create(&thread, &guard.attr, thread_entry, start.get()); rc != 0)
        return std::unexpected(os_error_text(rc));
    start.release(); // the thread owns it now
    pthread_join(thread, nullptr);
    return {};
}

std::size_t current_thread_stack_size() {
    pthread_attr_t attr;
    // No attribute object was filled on failure, so there is nothing to destroy before returning
    // 0.
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}

} // namespace desk
