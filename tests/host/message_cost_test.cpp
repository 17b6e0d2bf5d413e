// A message refused for what the page's text puts after its arguments costs the host its head,
// not that text: no more heap, and at most half as much time again, as a message of the same
// size whose arguments are one string, which is read whole before its refusal. Both are
// measured here, in the same run, the best of a few rounds each.
#include "tests/host/message_cost.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

constexpr std::size_t SIZE = std::size_t(48) << 20;
constexpr int ROUNDS = 3;

// The least time and the least peak of a few rounds: what the work itself costs, with as little
// of a busy machine's noise as the rounds can shed.
message_cost::Cost best_of(message_cost::Bridge& bridge, const std::string& message) {
    message_cost::Cost best;
    for (int round = 0; round < ROUNDS; ++round) {
        auto cost = bridge.settle(message);
        if (round == 0 || cost.seconds < best.seconds)
            best.seconds = cost.seconds;
        best.peak_bytes = round == 0 ? cost.peak_bytes : std::min(best.peak_bytes, cost.peak_bytes);
        best.answer = cost.answer;
    }
    return best;
}

TEST(MessageCost, TextAfterTheArgumentsCostsNoMoreThanOneString) {
    message_cost::Bridge bridge;
    const std::string head = bridge.head();
    const auto baseline = best_of(bridge, message_cost::one_string_arguments(head, SIZE));
    ASSERT_EQ(baseline.answer, "Command desk:test|echo not allowed by ACL");

    struct Shape {
        const char* what;
        std::function<std::string(const std::string&, std::size_t)> make;
    };
    const Shape shapes[] = {
        {"many small members after the arguments", message_cost::members_after_arguments},
        {"one long member name after the arguments", message_cost::long_name_after_arguments},
    };
    for (const auto& shape : shapes) {
        const std::string message = shape.make(head, SIZE);
        ASSERT_EQ(message.size(), SIZE) << shape.what;
        const auto cost = best_of(bridge, message);
        EXPECT_EQ(cost.answer, "invalid call: its arguments are not one JSON value") << shape.what;
        const std::string figures =
            std::string(shape.what) + ": " + std::to_string(cost.seconds) + " s and " +
            std::to_string(cost.peak_bytes) +
            " bytes of heap; one string: " + std::to_string(baseline.seconds) + " s and " +
            std::to_string(baseline.peak_bytes) + " bytes";
        EXPECT_LE(cost.seconds, 1.5 * baseline.seconds) << figures;
        EXPECT_LE(cost.peak_bytes, baseline.peak_bytes) << figures;
    }
}

} // namespace
