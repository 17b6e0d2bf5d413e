// The page's calls run on threads of their own: while every one of them waits, the runtime's
// workers stay free for the engine's watch, and every line the engine writes reaches the log.
#include "platform/core/app/page_calls.hpp"
#include "src/moteur.hpp"
#include "tests/fixtures/support.hpp"
#include "tests/moteur/supervision_host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

namespace {

class PageCallsTest : public supervision::SupervisionTest {};

TEST_F(PageCallsTest, CallsThatWaitLeaveTheEnginesLinesGoingToTheLog) {
    std::atomic<int> answered = 0;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    auto page_calls = desk::page_call_executor();
    // More waiting calls than the page's threads and the runtime's workers together.
    constexpr int waiting = 8;
    for (int i = 0; i < waiting; ++i)
        page_calls([gate, &answered] {
            gate.wait();
            ++answered;
        });

    // 2,400 lines, more than a pipe holds: the engine itself waits unless its lines are taken.
    const std::string line = "une ligne du moteur, comme il en écrit tant";
    install_engine("ecrit");
    fixture::ScopedEnv env{{"VD_FIXTURE_OUT", line + "\\n"}, {"VD_FIXTURE_REPEAT", "2400"}};
    ASSERT_TRUE(vd::lancer_moteur(host()));
    const bool ended = logger->wait_for("[moteur] arrêté de lui-même (code Some(0))");
    open.set_value();

    EXPECT_TRUE(ended);
    const auto messages = logger->messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), line), 2400);
    EXPECT_TRUE(fixture::eventually([&] { return answered == waiting; }));
}

} // namespace
