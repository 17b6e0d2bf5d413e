/*
 * Exercises the channel between plain threads and coroutines on an AsyncRuntime, and the runtime
 * itself. Senders are copied into threads and send from them; a send returns once its value has
 * room, waits while an earlier value is still untaken, and returns false once the receiver is
 * gone. The receiver is awaited with next() inside spawned coroutines, which yields an empty
 * optional after the last sender copy is destroyed. Results come back to the test thread through
 * promise and future pairs, with bounded waits so a hang fails the test instead of stalling it.
 */
#include "platform/core/runtime/async_runtime.hpp"
#include "platform/core/runtime/channel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;

using IntSender = desk::runtime::Sender<int>;
using IntReceiver = desk::runtime::Receiver<int>;

// Owns the receiver, so the coroutine keeps the channel's receiving end alive; the loop ends only
// when next() comes back empty, which happens after every sender copy is destroyed.
awaitable<void> receive_all(IntReceiver receiver, std::promise<std::vector<int>> done) {
    std::vector<int> values;
    while (auto value = co_await receiver.next())
        values.push_back(*value);
    done.set_value(std::move(values));
}

// Borrows the receiver, which the calling test must keep alive until the future is read; -1 stands
// for a stream that ended before any value.
awaitable<void> receive_one(IntReceiver& receiver, std::promise<int> done) {
    done.set_value((co_await receiver.next()).value_or(-1));
}

TEST(Channel, ValuesComeInOrderAndTheStreamEndsAfterTheLastSender) {
    desk::AsyncRuntime runtime(2);
    auto [sender, receiver] = desk::runtime::make_channel<int>(runtime);
    std::promise<std::vector<int>> done;
    auto values = done.get_future();
    runtime.spawn(receive_all(std::move(receiver), std::move(done)));

    // Two threads with copies; the last value of each is sent right before its copy goes.
    IntSender odd = sender, even = std::move(sender);
    // Each thread's lambda owns its sender copy, so the copy goes when the thread ends, and only
    // after both joins has the stream lost its last sender.
    std::thread a([s = std::move(odd)] {
        for (int i = 1; i < 2000; i += 2)
            s.send(i);
    });
    std::thread b([s = std::move(even)] {
        for (int i = 0; i < 2000; i += 2)
            s.send(i);
    });
    a.join();
    b.join();

    ASSERT_EQ(values.wait_for(10s), std::future_status::ready);
    auto got = values.get();
    // 1000 odd values from 1 to 1999 plus 1000 even ones from 0 to 1998.
    ASSERT_EQ(got.size(), 2000u);
    std::vector<int> odds, evens;
    // Only the order within each sender is checked; how the two threads' values interleave is left
    // open.
    for (int v : got)
        (v % 2 ? odds : evens).push_back(v);
    EXPECT_TRUE(std::is_sorted(odds.begin(), odds.end()));
    EXPECT_TRUE(std::is_sorted(evens.begin(), evens.end()));
}

TEST(Channel, ASendWaitsUntilTheValueBeforeIsTaken) {
    desk::AsyncRuntime runtime(1);
    auto [sender, receiver] = desk::runtime::make_channel<int>(runtime);
    std::atomic<int> sent{0};
    // A copy of the sender, so the stream does not end when this thread finishes.
    std::thread producer([&, s = sender] {
        for (int i = 0; i < 2; ++i) {
            s.send(i);
            ++sent;
        }
    });
    // The first value fits; the second waits for a receiver that has not started.
    std::this_thread::sleep_for(100ms);
    // After 100 ms the first send has returned and the second is still waiting for room.
    EXPECT_EQ(sent.load(), 1);

    std::promise<int> first;
    auto taken = first.get_future();
    runtime.spawn(receive_one(receiver, std::move(first)));
    // Taking 0 makes room for the blocked second send, so the join below returns.
    EXPECT_EQ(taken.get(), 0);
    producer.join();
    EXPECT_EQ(sent.load(), 2);
}

TEST(Channel, ASuspendedReceiverWakesForAValueAndForTheEnd) {
    desk::AsyncRuntime runtime(1);
    auto [sender, receiver] = desk::runtime::make_channel<int>(runtime);
    std::promise<std::vector<int>> done;
    auto values = done.get_future();
    runtime.spawn(receive_all(std::move(receiver), std::move(done)));
    // Each pause is far past the receiver's awake wait, so it has suspended every time.
    std::this_thread::sleep_for(20ms);
    sender.send(1);
    std::this_thread::sleep_for(20ms);
    { auto last = std::move(sender); }
    // Destroying the only sender must wake the suspended receiver with the end of the stream.
    ASSERT_EQ(values.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(values.get(), std::vector<int>{1});
}

TEST(Channel, AValueGivenBackIsReleasedByASenderAfterTheNextTake) {
    desk::AsyncRuntime runtime(1);
    auto [sender, receiver] = desk::runtime::make_channel<std::shared_ptr<int>>(runtime);
    auto first = std::make_shared<int>(1);
    const std::weak_ptr<int> watched = first;
    std::promise<void> both_taken;
    auto done = both_taken.get_future();
    // The receiver is taken by reference and lives in the test's frame until the test ends.
    runtime.spawn([](desk::runtime::Receiver<std::shared_ptr<int>>& r,
                     std::promise<void> p) -> awaitable<void> {
        for (int i = 0; i < 2; ++i) {
            auto value = co_await r.next();
            // Dereferenced without a check: the sender lives through both takes, so the stream
            // cannot have ended.
            r.give_back(std::move(*value));
        }
        p.set_value();
    }(receiver, std::move(both_taken)));
    ASSERT_TRUE(sender.send(std::move(first)));
    ASSERT_TRUE(sender.send(std::make_shared<int>(2)));
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    // The first value outlives the send of 2 and both takes.
    EXPECT_FALSE(watched.expired()); // left in the place with the second take
    ASSERT_TRUE(sender.send(std::make_shared<int>(3)));
    // Only the third send releases it, on the test thread.
    EXPECT_TRUE(watched.expired());
}

TEST(Channel, SendsFailOnceTheReceiverIsGone) {
    desk::AsyncRuntime runtime(1);
    auto [sender, receiver] = desk::runtime::make_channel<int>(runtime);
    ASSERT_TRUE(sender.send(1));
    std::promise<bool> second;
    auto blocked = second.get_future();
    // Blocks in send(2) because 1 is still untaken and no one receives.
    std::thread producer([&, s = sender] { second.set_value(s.send(2)); });
    EXPECT_EQ(blocked.wait_for(100ms), std::future_status::timeout);

    { auto gone = std::move(receiver); }
    // Dropping the receiver wakes the waiting send with false.
    EXPECT_FALSE(blocked.get());
    EXPECT_FALSE(sender.send(3));
    producer.join();
}

// One worker thread: the receiving task suspends in next() and the worker runs the second task
// meanwhile.
TEST(AsyncRuntime, AWaitingTaskHoldsNoThread) {
    desk::AsyncRuntime runtime(1);
    auto [sender, receiver] = desk::runtime::make_channel<int>(runtime);
    std::promise<int> waited;
    auto value = waited.get_future();
    runtime.spawn(receive_one(receiver, std::move(waited)));

    // The one worker is free for another task while the first one waits.
    std::promise<void> other;
    auto other_done = other.get_future();
    runtime.spawn([](std::promise<void> p) -> awaitable<void> {
        p.set_value();
        co_return;
    }(std::move(other)));
    EXPECT_EQ(other_done.wait_for(10s), std::future_status::ready);
    // A zero wait only polls: the value is not there before the send below.
    EXPECT_EQ(value.wait_for(0s), std::future_status::timeout);

    sender.send(7);
    EXPECT_EQ(value.get(), 7);
}

TEST(AsyncRuntime, AFailingTaskEndsAloneAndTheRuntimeGoesOn) {
    desk::AsyncRuntime runtime(1);
    runtime.spawn([]() -> awaitable<void> {
        // The co_return after the throw makes the lambda a coroutine; the exception is raised
        // inside the spawned task, not at the call.
        throw std::runtime_error("deliberate failure");
        co_return;
    }());
    std::promise<void> next;
    auto next_done = next.get_future();
    runtime.spawn([](std::promise<void> p) -> awaitable<void> {
        p.set_value();
        co_return;
    }(std::move(next)));
    EXPECT_EQ(next_done.wait_for(10s), std::future_status::ready);
}

// The task holds the last owner, so resetting it starts destroying the runtime from one of its own
// two workers, and the task must still reach set_value afterwards.
TEST(AsyncRuntime, ItsLastOwnerMayBeOneOfItsTasks) {
    auto runtime = std::make_shared<desk::AsyncRuntime>(2);
    std::promise<void> dropped;
    auto done = dropped.get_future();
    // Kept as a reference because runtime is moved into the task's argument, so spawn runs on a
    // runtime the test no longer owns.
    auto& executor_owner = *runtime;
    executor_owner.spawn(
        [](std::shared_ptr<desk::AsyncRuntime> last, std::promise<void> p) -> awaitable<void> {
            last.reset();
            p.set_value();
            co_return;
        }(std::move(runtime), std::move(dropped)));
    EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
}

} // namespace
