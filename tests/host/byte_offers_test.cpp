// Bytes offered to the page through the content scheme: each block is handed out once, in
// pieces read in turn, and let go when read or when nobody has read a piece of it for a while.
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
            EXPECT_LE(got->bytes.size(), CHUNK);
            read.insert(read.end(), got->bytes.begin(), got->bytes.end());
            if (read.size() == size)
                break;
            ASSERT_FALSE(got->bytes.empty());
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

// A read slower than the keep time is never cut: a piece every third of it, the whole read
// outlasting it. A block whose reader stops is let go its time after the last piece read; one
// nobody has begun waits while other blocks are read. The keep time is longer here and the
// pieces come well within it, so that a busy machine's late timers (seen at half a second under
// a load of 30 on 8 cores) never cut the read.
TEST_F(Offers, ABlockReadSlowlyArrivesWholeAndGoesItsTimeAfterItsLastPiece) {
    constexpr auto kept = 3 * KEPT;
    offers = std::make_shared<ByteOffers>("desk://localhost", main, kept);
    const std::size_t size = 5 * CHUNK + 5;
    const auto block = block_of(size);
    const std::string slow = address_of(offers->offer(block).value());
    const std::string stopped = address_of(offers->offer(block_of(size)).value());
    // Nobody begins these two while the slow block is read: they wait their turn, as the web
    // view's queued reads do, and go their time after the reading stops.
    const std::string queued = address_of(offers->offer(block_of(size)).value());
    const std::string forgotten = address_of(offers->offer(block_of(size)).value());
    run_pending(); // the expiries are set
    const auto next = [](const std::string& address, std::size_t from) {
        return from ? address + "?from=" + std::to_string(from) : address;
    };
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    std::string gaps; // between the pieces, as the block saw them
    const auto as_ms = [](auto time) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
    };
    std::vector<std::uint8_t> read;
    for (std::size_t piece = 0; read.size() < size; ++piece) {
        if (piece > 0)
            run_loop_for(kept / 3);
        const auto got = offers->take(next(slow, read.size()));
        const auto now = std::chrono::steady_clock::now();
        gaps += " " + std::to_string(as_ms(now - last));
        last = now;
        ASSERT_TRUE(got) << "piece " << piece << " refused, " << kept.count()
                         << " ms kept; ms between pieces:" << gaps;
        read.insert(read.end(), got->bytes.begin(), got->bytes.end());
        if (piece < 2) {
            ASSERT_TRUE(offers->take(next(stopped, piece * CHUNK))) << "piece " << piece;
        }
    }
    EXPECT_EQ(read, *block);
    EXPECT_GT(last - start, kept) << "the read did not outlast the keep time";
    EXPECT_FALSE(offers->take(next(stopped, 2 * CHUNK)))
        << "still there " << kept.count() << " ms after its last piece; ms between pieces:" << gaps;
    EXPECT_TRUE(offers->take(queued)) << "a block waiting its turn was let go; ms between pieces:"
                                      << gaps;
    run_loop_for(kept + std::chrono::milliseconds{300});
    EXPECT_FALSE(offers->take(forgotten)) << "an unread block outlived the reading by its time";
}

// On a busy machine the web view can take longer than the keep time to hand a piece to the
// page. A piece on its way holds its block and every block nobody has begun, however long; once
// it has arrived, the time counts from then.
TEST_F(Offers, APieceOnItsWayToThePageHoldsTheBlocks) {
    constexpr auto kept = 3 * KEPT;
    offers = std::make_shared<ByteOffers>("desk://localhost", main, kept);
    const std::size_t size = 3 * CHUNK;
    const std::string begun = address_of(offers->offer(block_of(size)).value());
    const std::string queued = address_of(offers->offer(block_of(size)).value());
    const std::string forgotten = address_of(offers->offer(block_of(size)).value());
    run_pending(); // the expiries are set
    auto on_its_way = offers->take(begun);
    ASSERT_TRUE(on_its_way);
    run_loop_for(kept + kept / 2);
    on_its_way.reset(); // the page has the first piece
    EXPECT_TRUE(offers->take(begun + "?from=" + std::to_string(CHUNK)))
        << "the block went while its piece was on its way";
    EXPECT_TRUE(offers->take(queued)) << "a block waiting its turn went while a piece was on its way";
    // The second piece has arrived as it was taken: the reading has stopped.
    run_loop_for(kept + kept / 2);
    EXPECT_FALSE(offers->take(begun + "?from=" + std::to_string(2 * CHUNK)))
        << "still there " << kept.count() << " ms after its last piece arrived";
    EXPECT_FALSE(offers->take(forgotten)) << "an unread block outlived the reading by its time";
}

// The page may take the next piece before the web view has let go of the one before: the block
// is held while any of its pieces is on its way, not only the latest.
TEST_F(Offers, EachPieceOnItsWayHoldsItsBlock) {
    constexpr auto kept = 3 * KEPT;
    offers = std::make_shared<ByteOffers>("desk://localhost", main, kept);
    const std::string address = address_of(offers->offer(block_of(3 * CHUNK)).value());
    run_pending(); // the expiry is set
    auto first = offers->take(address);
    ASSERT_TRUE(first);
    auto second = offers->take(address + "?from=" + std::to_string(CHUNK));
    ASSERT_TRUE(second);
    first.reset(); // the first piece has arrived, the second is still on its way
    run_loop_for(kept + kept / 2);
    EXPECT_TRUE(offers->take(address + "?from=" + std::to_string(2 * CHUNK)))
        << "the block went while its second piece was on its way";
}

} // namespace
