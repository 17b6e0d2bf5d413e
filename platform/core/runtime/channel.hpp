// A channel that holds one value at most, from plain threads to one coroutine task.
//
// Senders are plain threads: a send waits, blocking its thread, until the receiver has taken
// the value before it. The receiver is a task: it awaits the next value without holding a
// thread. The stream ends for the receiver once every copy of the sender is gone and every
// value sent before has been taken. When the receiver is gone, sends fail at once and their
// values are dropped.
#pragma once

#include "platform/core/runtime/async_runtime.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace desk::runtime {

namespace detail {

inline void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Waiting awake for the other side of a channel, for a bounded time: during a burst of values
// the other side answers within a microsecond or two, far sooner than a sleeping thread or a
// suspended task could be woken, and each such wake-up costs both sides a system call or more.
// Past the bound the caller sleeps, so a quiet channel costs nothing.
template <class Changed> bool spin_until(Changed changed) {
    constexpr auto bound = std::chrono::microseconds(50);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (changed())
                return true;
            cpu_relax();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return changed();
    }
}

template <class T> struct ChannelCore {
    using Channel =
        boost::asio::experimental::concurrent_channel<void(boost::system::error_code, T)>;

    template <class Executor>
    ChannelCore(Executor executor, std::shared_ptr<void> context_share)
        : context_share(std::move(context_share)), channel(executor, 1) {}

    // Blocks while the channel is full. The value is moved from only when the send succeeds.
    bool send(boost::system::error_code code, T& value) {
        for (;;) {
            const auto out = taken.load(std::memory_order_acquire);
            if (receiver_gone.load(std::memory_order_acquire))
                return false;
            // Tried only when the one place looks free: a try that must fail would still take
            // the channel's lock, just when the receiver needs it.
            if (static_cast<std::int32_t>(sent.load(std::memory_order_acquire) - out) <= 0 &&
                channel.try_send(code, std::move(value))) {
                sent.fetch_add(1, std::memory_order_release);
                return true;
            }
            if (!spin_until([&] { return taken.load(std::memory_order_acquire) != out; }))
                taken.wait(out, std::memory_order_acquire);
        }
    }

    // After each value the receiver took, and when it goes: lets waiting senders on.
    void count_taken() {
        taken.fetch_add(1, std::memory_order_release);
        taken.notify_all();
    }

    // Keeps the executor's context, whose services the channel uses to its last moment, alive
    // for as long as the channel: a sender may let go of it after the runtime is gone.
    std::shared_ptr<void> context_share;
    Channel channel;
    // Values put in and taken out so far (wrapping): their difference is what the channel
    // holds, or is about to hold, as far as each side has counted yet. Each on a cache line
    // of its own, as one side writes it and the other reads it.
    alignas(64) std::atomic<std::uint32_t> sent{0};
    alignas(64) std::atomic<std::uint32_t> taken{0};
    std::atomic<bool> receiver_gone{false};
    std::atomic<bool> senders_gone{false};
};

// The senders' common share: when the last copy goes, the stream ends once the receiver has
// taken what was sent before. Ending never waits: the end is queued like a value when there
// is room, and otherwise the receiver finds the senders gone when it next looks.
template <class T> struct SenderShare {
    explicit SenderShare(std::shared_ptr<ChannelCore<T>> core) : core(std::move(core)) {}
    SenderShare(const SenderShare&) = delete;
    SenderShare& operator=(const SenderShare&) = delete;
    ~SenderShare() {
        core->senders_gone.store(true, std::memory_order_release);
        if (core->channel.try_send(boost::asio::error::eof, T{}))
            core->sent.fetch_add(1, std::memory_order_release);
    }
    std::shared_ptr<ChannelCore<T>> core;
};

} // namespace detail

template <class T> class Sender {
  public:
    explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core)
        : share_(std::make_shared<detail::SenderShare<T>>(std::move(core))) {}

    // Waits until the channel has room, then hands the value over. False, with the value
    // dropped, when the receiver is gone.
    bool send(T value) const { return share_->core->send({}, value); }

  private:
    std::shared_ptr<detail::SenderShare<T>> share_;
};

template <class T> class Receiver {
  public:
    explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            core_ = std::move(other.core_);
            ended_ = other.ended_;
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // The next value, or nothing once the stream has ended. A value already waiting is taken
    // without suspending the task.
    boost::asio::awaitable<std::optional<T>> next() {
        if (ended_ || !core_)
            co_return std::nullopt;
        boost::system::error_code code;
        std::optional<T> value;
        const auto take = [&](boost::system::error_code c, T v) {
            code = c;
            value.emplace(std::move(v));
        };
        // The channel's lock is taken only once a value is known to be in: a try that must fail
        // would take it just when a sender needs it, and a lock given up under contention costs
        // both sides a system call.
        const auto available = [this] {
            return static_cast<std::int32_t>(core_->sent.load(std::memory_order_acquire) -
                                             core_->taken.load(std::memory_order_relaxed)) > 0;
        };
        bool ready = false;
        if (available() || detail::spin_until(available))
            ready = core_->channel.try_receive(take);
        // Every send counted before the last sender went; with nothing left to take, no value
        // and no end can come any more.
        if (!ready && core_->senders_gone.load(std::memory_order_acquire) && !available()) {
            ended_ = true;
            co_return std::nullopt;
        }
        if (!ready) {
            auto [c, v] = co_await core_->channel.async_receive(
                boost::asio::as_tuple(boost::asio::use_awaitable));
            code = c;
            value.emplace(std::move(v));
        }
        core_->count_taken();
        if (code) {
            ended_ = true;
            co_return std::nullopt;
        }
        co_return value;
    }

  private:
    // Closing discards a value still queued and makes every later send fail.
    void close() {
        if (!core_)
            return;
        core_->receiver_gone.store(true, std::memory_order_release);
        core_->channel.close();
        core_->count_taken();
        core_.reset();
    }

    std::shared_ptr<detail::ChannelCore<T>> core_;
    bool ended_ = false;
};

// A new channel whose receiving task resumes on `executor`; `context_share` keeps the
// executor's context alive for the channel's life (AsyncRuntime::context_share).
template <class T, class Executor>
std::pair<Sender<T>, Receiver<T>> make_channel(Executor executor,
                                               std::shared_ptr<void> context_share) {
    auto core = std::make_shared<detail::ChannelCore<T>>(executor, std::move(context_share));
    return {Sender<T>(core), Receiver<T>(core)};
}

// A new channel whose receiving task runs on `runtime`.
template <class T> std::pair<Sender<T>, Receiver<T>> make_channel(AsyncRuntime& runtime) {
    return make_channel<T>(runtime.executor(), runtime.context_share());
}

} // namespace desk::runtime
