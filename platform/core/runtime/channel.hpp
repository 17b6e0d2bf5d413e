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
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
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

// The one place and both sides' marks share a single word, so that each side learns all it
// needs from one atomic read, and a sleeping sender is woken by any change of that word.
namespace place {
inline constexpr std::uint32_t empty = 0;
inline constexpr std::uint32_t filling = 1; // a sender has claimed the place
inline constexpr std::uint32_t full = 2;
inline constexpr std::uint32_t mask = 3;
inline constexpr std::uint32_t receiver_gone = 4;
inline constexpr std::uint32_t senders_gone = 8;
} // namespace place

// The value travels through a place of the channel's own, claimed and released with atomic
// operations: no lock, no allocation, no executor hand-off while both sides are busy. The
// Asio channel below only rings the receiving task awake once it has suspended.
template <class T> struct ChannelCore {
    static_assert(std::is_nothrow_move_constructible_v<T>,
                  "a value is moved into the place after the place is claimed");
    using Doorbell = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

    template <class Executor>
    ChannelCore(Executor executor, std::shared_ptr<RuntimeContext> context_share)
        : context_share(std::move(context_share)), doorbell(executor, 1) {}

    // Blocks while the place is taken. The value is moved from only when the send succeeds.
    bool send(T& value) {
        for (;;) {
            std::uint32_t seen = state.load(std::memory_order_acquire);
            if (seen & place::receiver_gone)
                return false;
            if ((seen & place::mask) == place::empty) {
                if (state.compare_exchange_weak(seen, seen | place::filling,
                                                std::memory_order_acquire,
                                                std::memory_order_relaxed)) {
                    // What the receiver left in the place is released here, on this thread,
                    // once the new value is out of this thread's hands.
                    std::optional<T> left(std::move(value_in_place));
                    value_in_place.emplace(std::move(value));
                    // filling -> full, keeping a mark the receiver may have set meanwhile.
                    state.fetch_xor(place::filling ^ place::full, std::memory_order_seq_cst);
                    wake_sleeping_senders();
                    ring_if_parked();
                    return true;
                }
                continue;
            }
            if (!spin_until([&] { return state.load(std::memory_order_acquire) != seen; }))
                sleep_while(seen);
        }
    }

    // The value in the place, if any, leaving the place free for the next sender. `done`, a
    // value the receiver is done with, is left in the place for that sender to release: what
    // it holds was mostly allocated by a sender, whose own thread's allocator takes it back far
    // more cheaply than the receiver's, which would contend with that allocator for the same
    // memory. It travels in the place's cache line, which crosses over anyway.
    std::optional<T> try_take(std::optional<T>& done) {
        if ((state.load(std::memory_order_acquire) & place::mask) != place::full)
            return std::nullopt;
        std::optional<T> taken(std::move(*value_in_place));
        value_in_place = std::move(done);
        done.reset();
        state.fetch_and(~place::mask, std::memory_order_seq_cst);
        wake_sleeping_senders();
        return taken;
    }

    // Ends every wait of the senders; the value still in the place goes with the channel.
    void receiver_leaves() {
        state.fetch_or(place::receiver_gone, std::memory_order_seq_cst);
        state.notify_all();
    }

    // Ending never waits: the receiver finds the mark after the last value.
    void senders_leave() {
        state.fetch_or(place::senders_gone, std::memory_order_seq_cst);
        ring_if_parked();
    }

    void sleep_while(std::uint32_t seen) {
        sleeping_senders.fetch_add(1, std::memory_order_seq_cst);
        if (state.load(std::memory_order_seq_cst) == seen)
            state.wait(seen, std::memory_order_acquire);
        sleeping_senders.fetch_sub(1, std::memory_order_relaxed);
    }

    // Each change of the word is followed by this look: a sender counted before the change
    // is woken, one counted after it sees the new word and does not sleep.
    void wake_sleeping_senders() {
        if (sleeping_senders.load(std::memory_order_seq_cst) != 0)
            state.notify_all();
    }

    // A ring left over from a wake the receiver did not need only makes its next wait return
    // at once, after which it looks again.
    // The ring goes through the context, which refuses it once the runtime has dropped the
    // parked task's operation: a sender may still be finishing after the runtime is gone.
    void ring_if_parked() {
        if (receiver_parked.load(std::memory_order_seq_cst))
            context_share->wake_if_running(
                [this] { (void)doorbell.try_send(boost::system::error_code{}); });
    }

    // Keeps the executor's context, whose services the doorbell uses to its last moment, alive
    // for as long as the channel: a sender may let go of it after the runtime is gone.
    std::shared_ptr<RuntimeContext> context_share;
    Doorbell doorbell;
    // Written by both sides on every value. The word and a small value share a cache line,
    // which then crosses between the threads' cores once per value rather than twice; the
    // marks each side only reads stay on a line of their own.
    alignas(64) std::atomic<std::uint32_t> state{place::empty};
    std::optional<T> value_in_place;
    alignas(64) std::atomic<bool> receiver_parked{false};
    std::atomic<std::uint32_t> sleeping_senders{0};
};

// The senders' common share: when the last copy goes, the stream ends once the receiver has
// taken what was sent before.
template <class T> struct SenderShare {
    explicit SenderShare(std::shared_ptr<ChannelCore<T>> core) : core(std::move(core)) {}
    SenderShare(const SenderShare&) = delete;
    SenderShare& operator=(const SenderShare&) = delete;
    ~SenderShare() { core->senders_leave(); }
    std::shared_ptr<ChannelCore<T>> core;
};

} // namespace detail

template <class T> class Sender {
  public:
    explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core)
        : share_(std::make_shared<detail::SenderShare<T>>(std::move(core))) {}

    // Waits until the channel has room, then hands the value over. False, with the value
    // dropped, when the receiver is gone.
    bool send(T value) const { return share_->core->send(value); }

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
            done_ = std::move(other.done_);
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
        namespace place = detail::place;
        if (ended_ || !core_)
            co_return std::nullopt;
        auto& core = *core_;
        const auto value_or_end = [&core](std::memory_order order = std::memory_order_acquire) {
            const auto seen = core.state.load(order);
            return (seen & place::mask) == place::full || (seen & place::senders_gone) != 0;
        };
        for (;;) {
            if (auto value = core.try_take(done_))
                co_return value;
            // The last sender marks its leaving after its last send: with the mark seen and
            // the place not full, nothing can come any more.
            const auto seen = core.state.load(std::memory_order_acquire);
            if ((seen & place::senders_gone) && (seen & place::mask) != place::full) {
                ended_ = true;
                co_return std::nullopt;
            }
            if (detail::spin_until(value_or_end))
                continue;
            // Parked before the last look, so that a sender filling the place after that look
            // sees the mark and rings.
            core.receiver_parked.store(true, std::memory_order_seq_cst);
            if (!value_or_end(std::memory_order_seq_cst))
                (void)co_await core.doorbell.async_receive(
                    boost::asio::as_tuple(boost::asio::use_awaitable));
            core.receiver_parked.store(false, std::memory_order_relaxed);
        }
    }

    // Hands back a value the caller is done with. It goes with the next value taken, for a
    // sender to release (ChannelCore::try_take); one given back before is released here.
    void give_back(T&& done) { done_.emplace(std::move(done)); }

  private:
    // Closing makes every later send fail; a value still in the place goes with the channel.
    void close() {
        if (!core_)
            return;
        core_->receiver_leaves();
        core_.reset();
    }

    std::shared_ptr<detail::ChannelCore<T>> core_;
    std::optional<T> done_;
    bool ended_ = false;
};

// A new channel whose receiving task resumes on `executor`; `context_share` keeps the
// executor's context alive for the channel's life (AsyncRuntime::context_share).
template <class T, class Executor>
std::pair<Sender<T>, Receiver<T>> make_channel(Executor executor,
                                               std::shared_ptr<RuntimeContext> context_share) {
    auto core = std::make_shared<detail::ChannelCore<T>>(executor, std::move(context_share));
    return {Sender<T>(core), Receiver<T>(core)};
}

// A new channel whose receiving task runs on `runtime`.
template <class T> std::pair<Sender<T>, Receiver<T>> make_channel(AsyncRuntime& runtime) {
    return make_channel<T>(runtime.executor(), runtime.context_share());
}

} // namespace desk::runtime
