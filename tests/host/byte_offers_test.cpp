// Bytes offered to the page through the content scheme: each block is handed out once, in
// pieces read in turn, within a total bound past which answers wait their turn, and let go when
// read, when its page goes or when the store's looks have found it untouched for long enough,
// never while a piece of it is on its way. The store's timers are the test's: nothing waits on a
// clock.
#include "platform/linux/gtk/byte_offers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using desk::gtk::ByteOffers;
constexpr std::size_t CHUNK = ByteOffers::CHUNK;
using Addresses = std::expected<std::vector<std::string>, std::string>;

desk::AnswerBlock block_of(std::size_t size) {
    auto block = std::make_shared<std::vector<std::uint8_t>>(size);
    std::iota(block->begin(), block->end(), std::uint8_t{7});
    return block;
}

std::string address_of(const std::string& offered) {
    return offered.substr(0, offered.find('#'));
}

std::string next(const std::string& address, std::size_t from) {
    return from ? address + "?from=" + std::to_string(from) : address;
}

struct Offers : testing::Test {
    // The looks the store sets, each run when the test says its time has come.
    std::vector<std::function<void()>> looks;
    std::shared_ptr<ByteOffers> offers = make(ByteOffers::MOST);

    std::shared_ptr<ByteOffers> make(std::size_t most) {
        return std::make_shared<ByteOffers>(
            "desk://localhost",
            [this](std::chrono::milliseconds delay, std::function<void()> work) {
                EXPECT_EQ(delay, ByteOffers::SWEEP);
                looks.push_back(std::move(work));
            },
            most);
    }
    void look(int times = 1) {
        for (int i = 0; i < times; ++i)
            for (auto& work : std::exchange(looks, {}))
                work();
    }
    // The answer's addresses, or its error, as soon as the store gives them; nothing yet while
    // it waits for room.
    std::shared_ptr<std::optional<Addresses>> offer(std::vector<desk::AnswerBlock> blocks) {
        auto got = std::make_shared<std::optional<Addresses>>();
        offers->offer(offers->page(), std::move(blocks), [got](Addresses given) { *got = given; });
        return got;
    }
    // The address of one block offered at once.
    std::string offered(desk::AnswerBlock block) {
        auto got = offer({std::move(block)});
        EXPECT_TRUE(*got && **got) << (*got ? (*got)->error() : "waits");
        return *got && **got ? address_of((***got)[0]) : std::string();
    }
    // Takes every piece of the block at `address`, the first from `from`, letting each reach
    // the page at once.
    std::vector<std::uint8_t> read(const std::string& address, std::size_t from = 0) {
        std::vector<std::uint8_t> bytes;
        for (;;) {
            const auto got = offers->take(next(address, from + bytes.size()));
            if (!got)
                return bytes;
            bytes.insert(bytes.end(), got->bytes.begin(), got->bytes.end());
            if (got->bytes.empty())
                return bytes;
        }
    }
};

TEST_F(Offers, ABlockIsReadOnceInPiecesInTurn) {
    std::set<std::string> names;
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, CHUNK, CHUNK + 1, 2 * CHUNK + 5}) {
        SCOPED_TRACE(size);
        const auto block = block_of(size);
        const auto got = offer({block});
        ASSERT_TRUE(*got && **got);
        const std::string offered = (***got)[0];
        ASSERT_TRUE(offered.starts_with("desk://localhost/.desk-bytes/")) << offered;
        EXPECT_EQ(offered.substr(offered.find('#') + 1), std::to_string(size));
        const std::string address = address_of(offered);
        const std::string name = address.substr(address.rfind('/') + 1);
        EXPECT_EQ(name.size(), 32u) << name; // 128 random bits
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
        EXPECT_TRUE(names.insert(name).second) << "drawn twice: " << name;
        std::vector<std::uint8_t> read;
        for (int piece = 0;; ++piece) {
            const auto got = offers->take(next(address, read.size()));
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
    EXPECT_EQ(offers->held(), 0u);
}

TEST_F(Offers, OnlyTheNextPieceOfAnOfferIsHandedOut) {
    const std::string address = offered(block_of(2 * CHUNK + 5));
    const std::string following = std::to_string(CHUNK);
    for (const std::string& wrong : std::vector<std::string>{
             address + "?from=1", address + "?from=" + following,
             address + "?from=", address + "?from=x", address + "?to=0", address + "x",
             "desk://localhost/.desk-bytes/", "desk://localhost/"}) {
        EXPECT_FALSE(offers->take(wrong)) << wrong;
    }
    ASSERT_TRUE(offers->take(address + "#" + std::to_string(2 * CHUNK + 5)));
    for (const std::string& wrong :
         std::vector<std::string>{address, address + "?from=0",
                                  address + "?from=" + following + "0", address + "?from=-1"}) {
        EXPECT_FALSE(offers->take(wrong)) << wrong;
    }
    EXPECT_TRUE(offers->take(address + "?from=" + following)) << "the refusals lost the block";
}

// A block nobody touches is let go once the store's looks have found it so IDLE_SWEEPS times: a
// piece taken or arriving starts its time again, and a piece on its way to the page, however
// long it takes, holds its block. The looks stop once the store is empty.
TEST_F(Offers, ABlockIsLetGoOnlyOnceNothingTouchesIt) {
    const std::size_t size = 3 * CHUNK;
    const std::string unread = offered(block_of(size));
    const std::string begun = offered(block_of(size));
    const std::string on_its_way = offered(block_of(size));
    ASSERT_EQ(looks.size(), 1u) << "one look at a time";
    look(ByteOffers::IDLE_SWEEPS - 1);
    ASSERT_TRUE(offers->take(begun));
    auto first = offers->take(on_its_way);
    ASSERT_TRUE(first);
    // The second piece is taken before the first has reached the page: each piece on its way
    // holds the block, not only the latest.
    auto second = offers->take(on_its_way + "?from=" + std::to_string(CHUNK));
    ASSERT_TRUE(second);
    first.reset();
    look();
    EXPECT_FALSE(offers->take(unread)) << "untouched, yet kept";
    look(10 * ByteOffers::IDLE_SWEEPS);
    EXPECT_FALSE(offers->take(begun + "?from=" + std::to_string(CHUNK))) << "never let go";
    second.reset(); // the page has it at last: its time starts now
    look(ByteOffers::IDLE_SWEEPS - 1);
    EXPECT_EQ(read(on_its_way, 2 * CHUNK).size(), CHUNK) << "let go while on its way or soon after";
    look();
    EXPECT_TRUE(looks.empty()) << "an empty store still looks";
    EXPECT_EQ(offers->held(), 0u);

    // A look that comes once the offers are gone finds nothing to let go.
    offered(block_of(10));
    offers.reset();
    look();
}

// Past the bound an answer waits for room for all its blocks at once, behind the answers that
// came before it, whatever their sizes; it gets its addresses when blocks read or let go give
// room back. An answer larger than the bound comes in alone once nothing is held. The page going
// lets go of its blocks and tells its waiting answers so; its later answers are refused.
TEST_F(Offers, PastTheBoundAnswersWaitTheirTurn) {
    offers = make(10);
    const std::string six = offered(block_of(6));
    const auto pair = offer({block_of(2), block_of(3)});
    const auto small = offer({block_of(1)});
    EXPECT_FALSE(*pair) << "past the bound, yet offered";
    EXPECT_FALSE(*small) << "went ahead of an answer waiting, though it fits";
    EXPECT_EQ(offers->waiting(), 2u);
    EXPECT_EQ(read(six).size(), 6u);
    ASSERT_TRUE(*pair && **pair && (***pair).size() == 2);
    ASSERT_TRUE(*small && **small);
    EXPECT_EQ(offers->held(), 6u);
    const auto large = offer({block_of(25)});
    EXPECT_FALSE(*large);
    EXPECT_EQ(read(address_of((***pair)[0])).size(), 2u);
    EXPECT_EQ(offers->held(), 6u) << "the answer's room went before all its blocks";
    EXPECT_EQ(read(address_of((***pair)[1])).size(), 3u);
    EXPECT_FALSE(*large);
    look(ByteOffers::IDLE_SWEEPS); // the small block is left unread, and let go
    ASSERT_TRUE(*large && **large) << "an answer over the bound never came in";
    EXPECT_EQ(offers->held(), 25u);

    const auto left = offer({block_of(1)});
    const std::uint64_t gone = offers->page();
    offers->page_gone();
    ASSERT_TRUE(*left);
    EXPECT_EQ(**left, std::unexpected(std::string("the page that asked for these bytes has gone")));
    EXPECT_FALSE(offers->take(address_of((***large)[0]))) << "kept after its page went";
    EXPECT_EQ(offers->held(), 0u);
    auto late = std::make_shared<std::optional<Addresses>>();
    offers->offer(gone, {block_of(1)}, [late](Addresses given) { *late = given; });
    ASSERT_TRUE(*late);
    EXPECT_FALSE(**late) << "an answer for a page gone was offered";
    EXPECT_TRUE(offer({block_of(1)})->has_value()) << "the next page's answer";
}

} // namespace
