// Bytes offered to the page through the content scheme: each block is handed out once, in
// pieces read in turn, and let go when read or when nobody reads it in time.
#include "platform/linux/gtk/byte_offers.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

using desk::gtk::ByteOffers;
constexpr std::size_t CHUNK = ByteOffers::CHUNK;

desk::AnswerBlock block_of(std::size_t size) {
    auto block = std::make_shared<std::vector<std::uint8_t>>(size);
    std::iota(block->begin(), block->end(), std::uint8_t{7});
    return block;
}

std::string address_of(const std::string& offered) {
    return offered.substr(0, offered.find('#'));
}

// The work posted to the main loop so far, and nothing that waits for a time.
void run_pending() {
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
}

// Runs the main loop for `time`.
void run_loop_for(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    }
}

constexpr std::chrono::milliseconds KEPT{1000};

struct Offers : testing::Test {
    desk::gtk::MainThread main;
    std::shared_ptr<ByteOffers> offers =
        std::make_shared<ByteOffers>("desk://localhost", main, KEPT);
};

TEST_F(Offers, ABlockIsReadOnceInPiecesInTurn) {
    std::set<std::string> names;
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, CHUNK, CHUNK + 1, 2 * CHUNK + 5}) {
        SCOPED_TRACE(size);
        const auto block = block_of(size);
        const std::string offered = offers->offer(block).value();
        ASSERT_TRUE(offered.starts_with("desk://localhost/.desk-bytes/")) << offered;
        EXPECT_EQ(offered.substr(offered.find('#') + 1), std::to_string(size));
        const std::string address = address_of(offered);
        const std::string name = address.substr(address.rfind('/') + 1);
        EXPECT_EQ(name.size(), 32u) << name; // 128 random bits
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
        EXPECT_TRUE(names.insert(name).second) << "drawn twice: " << name;
        std::vector<std::uint8_t> read;
        for (int piece = 0;; ++piece) {
            const auto got = offers->take(
                read.empty() ? address : address + "?from=" + std::to_string(read.size()));
            ASSERT_TRUE(got) << "piece " << piece;
            EXPECT_LE(got->size(), CHUNK);
            read.insert(read.end(), got->begin(), got->end());
            if (read.size() == size)
                break;
            ASSERT_FALSE(got->empty());
        }
        EXPECT_EQ(read, *block);
        EXPECT_FALSE(offers->take(address)) << "read twice";
        EXPECT_FALSE(offers->take(address + "?from=" + std::to_string(size)));
    }
}

TEST_F(Offers, OnlyTheNextPieceOfAnOfferIsHandedOut) {
    const std::string address = address_of(offers->offer(block_of(2 * CHUNK + 5)).value());
    const std::string next = std::to_string(CHUNK);
    for (const std::string& wrong : std::vector<std::string>{
             address + "?from=1", address + "?from=" + next,
             address + "?from=", address + "?from=x", address + "?to=0", address + "x",
             "desk://localhost/.desk-bytes/", "desk://localhost/"}) {
        EXPECT_FALSE(offers->take(wrong)) << wrong;
    }
    ASSERT_TRUE(offers->take(address + "#" + std::to_string(2 * CHUNK + 5)));
    for (const std::string& wrong : std::vector<std::string>{
             address, address + "?from=0", address + "?from=" + next + "0", address + "?from=-1"}) {
        EXPECT_FALSE(offers->take(wrong)) << wrong;
    }
    EXPECT_TRUE(offers->take(address + "?from=" + next)) << "the refusals lost the block";
}

TEST_F(Offers, ABlockIsLetGoItsTimeAfterItsOffer) {
    const std::size_t size = 2 * CHUNK + 5;
    const std::string unread = address_of(offers->offer(block_of(size)).value());
    const std::string begun = address_of(offers->offer(block_of(size)).value());
    ASSERT_TRUE(offers->take(begun));
    run_pending(); // the expiries are set
    EXPECT_TRUE(offers->take(unread)) << "let go at once";
    run_loop_for(KEPT + std::chrono::milliseconds{300});
    EXPECT_FALSE(offers->take(unread + "?from=" + std::to_string(CHUNK)));
    EXPECT_FALSE(offers->take(begun + "?from=" + std::to_string(CHUNK)));
    // An expiry that comes once the offers are gone finds nothing to let go.
    ASSERT_TRUE(offers->offer(block_of(10)));
    run_pending();
    offers.reset();
    run_loop_for(KEPT + std::chrono::milliseconds{300});
}

} // namespace
