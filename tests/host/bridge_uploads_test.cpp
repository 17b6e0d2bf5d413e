// Bytes the bridge's channel hands over before a call: kept only for a request with the call key
// under a name the channel draws, taken once, within a total bound past which uploads wait their
// turn, and let go when their page goes or nothing has touched them for the store's looks. The
// store's timers are the test's, and its bodies are read at once: nothing waits on a clock.
#include "platform/linux/gtk/bridge_uploads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using desk::gtk::BridgeUploads;
const std::string KEY = "k3y-of-twenty-chars!";
const std::string NAME = "0123456789abcdef0123456789abcdef";
const std::string OTHER = "ffffffffffffffffffffffffffffffff";
const std::string AT = "desk://localhost/.desk-upload/";

// The timers the store sets, each run when the test says its time has come.
struct Timers {
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> set;
    BridgeUploads::Schedule schedule() {
        return [this](std::chrono::milliseconds delay, std::function<void()> work) {
            set.emplace_back(delay, std::move(work));
        };
    }
    // Runs the looks set so far, once each, as their time comes.
    void look(int times = 1) {
        for (int i = 0; i < times; ++i) {
            auto due = std::exchange(set, {});
            for (auto& [delay, work] : due) {
                EXPECT_EQ(delay, BridgeUploads::SWEEP);
                work();
            }
        }
    }
};

constexpr int NO_ANSWER = 0;

struct Store {
    Timers timers;
    // The bodies are read at once, or, while `hold_reads`, when the test says.
    bool hold_reads = false;
    std::vector<std::function<void()>> reads;
    std::shared_ptr<BridgeUploads> uploads;
    explicit Store(std::size_t most = BridgeUploads::MOST)
        : uploads(std::make_shared<BridgeUploads>(
              "desk", KEY, timers.schedule(),
              [this](std::function<void()> work) {
                  if (hold_reads)
                      reads.push_back(std::move(work));
                  else
                      work();
              },
              most)) {}
    void run_reads() {
        for (auto& read : std::exchange(reads, {}))
            read();
    }

    // As the channel hands bytes over: in pieces, each announcing the whole's size, each
    // piece's body read into what the store gives for it. The status of the last piece sent,
    // NO_ANSWER while it waits, and then its status in `later` when it is given.
    int put(const std::string& url, const std::string& key, const std::vector<std::uint8_t>& bytes,
            std::string size = "", std::shared_ptr<int> later = nullptr) {
        if (size.empty())
            size = std::to_string(bytes.size());
        int status = 200;
        std::size_t from = 0;
        do {
            const auto piece =
                std::span(bytes).subspan(from, std::min(BridgeUploads::PIECE, bytes.size() - from));
            status =
                send(url + (from ? "?from=" + std::to_string(from) : ""), key, size, piece, later);
            from += piece.size();
        } while (status == 200 && from < bytes.size());
        return status;
    }
    // One piece, whose body is `body`, which lasts as long as the store may read it.
    int send(const std::string& url, const std::string& key, const std::string& size,
             std::span<const std::uint8_t> body, std::shared_ptr<int> later = nullptr) {
        auto status = later ? later : std::make_shared<int>(NO_ANSWER);
        *status = NO_ANSWER;
        uploads->receive(
            url, key, size,
            [body](std::span<std::uint8_t> into) {
                if (into.size() != body.size())
                    return false;
                std::ranges::copy(body, into.begin());
                return true;
            },
            [status](int given) { *status = given; });
        return *status;
    }
};

TEST(BridgeUploads, KeepsOnlyWhatTheChannelSends) {
    struct Case {
        std::string url, key;
        int status;
    };
    const Case cases[] = {
        {AT + NAME, KEY, 200},
        {AT + NAME, "k3y-of-twenty-chars?", 403},
        {AT + NAME, "", 403},
        {AT + NAME, KEY + "!", 403},
        {AT + "0123456789ABCDEF0123456789abcdef", KEY, 403},
        {AT + NAME + "0", KEY, 403},
        {AT + NAME.substr(1), KEY, 403},
        {AT + NAME + "?x", KEY, 403},
        {AT + "../" + NAME.substr(3), KEY, 403},
        {"desk://localhost/.desk-bytes/" + NAME, KEY, 403},
        {"desk://elsewhere/.desk-upload/" + NAME, KEY, 403},
    };
    for (const auto& c : cases) {
        Store store;
        EXPECT_EQ(store.put(c.url, c.key, {1, 2, 3}), c.status) << c.url << " " << c.key;
        EXPECT_EQ(store.uploads->take(NAME).has_value(), c.status == 200) << c.url << " " << c.key;
        // A refused body gives its room back at once.
        EXPECT_EQ(store.uploads->held(), 0u) << c.url << " " << c.key;
    }
}

TEST(BridgeUploads, EachNameIsTakenOnce) {
    Store store;
    auto& uploads = *store.uploads;
    ASSERT_EQ(store.put(AT + NAME, KEY, {1, 2, 3}), 200);
    // A name in use is not taken over.
    EXPECT_EQ(store.put(AT + NAME, KEY, {9}), 403);
    EXPECT_EQ(uploads.take(NAME), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(uploads.take(NAME), std::nullopt);
    EXPECT_EQ(uploads.take("elsewhere"), std::nullopt);
    // An empty call's bytes are bytes all the same.
    ASSERT_EQ(store.put(AT + NAME, KEY, {}), 200);
    EXPECT_EQ(uploads.take(NAME), std::vector<std::uint8_t>{});
    EXPECT_EQ(uploads.held(), 0u);
}

// What nobody touches is let go after the store's looks have found it idle for long enough: a
// piece that comes starts its time again, a piece being read holds it, and the page going lets
// go of everything at once. The looks stop when the store is empty.
TEST(BridgeUploads, WhatIsLeftIsLetGoWhenUntouchedOrWhenItsPageGoes) {
    constexpr std::size_t PIECE = BridgeUploads::PIECE;
    const std::vector<std::uint8_t> bytes(PIECE + 1, 5);
    const auto first = std::span<const std::uint8_t>(bytes).first(PIECE);
    const auto last = std::span<const std::uint8_t>(bytes).subspan(PIECE);
    const std::string size = std::to_string(bytes.size());
    Store store;
    auto& uploads = *store.uploads;
    ASSERT_EQ(store.put(AT + NAME, KEY, {1}), 200);
    ASSERT_EQ(store.send(AT + OTHER, KEY, size, first), 200);
    ASSERT_EQ(store.timers.set.size(), 1u) << "one look at a time";
    store.timers.look(BridgeUploads::IDLE_SWEEPS - 1);
    EXPECT_EQ(uploads.held(), bytes.size() + 1) << "let go before its time";
    // The second upload's last piece comes: its time starts again, the first's does not.
    ASSERT_EQ(store.send(AT + OTHER + "?from=" + std::to_string(PIECE), KEY, size, last), 200);
    store.timers.look();
    EXPECT_EQ(uploads.take(NAME), std::nullopt) << "untouched, yet kept";
    EXPECT_EQ(uploads.held(), bytes.size());
    store.timers.look(BridgeUploads::IDLE_SWEEPS - 2);
    EXPECT_EQ(uploads.held(), bytes.size()) << "let go though a piece came since";
    store.timers.look();
    EXPECT_EQ(uploads.held(), 0u) << "never let go";
    store.timers.look();
    EXPECT_TRUE(store.timers.set.empty()) << "an empty store still looks";

    // The page going lets go of all its page sent, and of what it was still sending.
    ASSERT_EQ(store.put(AT + NAME, KEY, {1}), 200);
    ASSERT_EQ(store.send(AT + OTHER, KEY, size, first), 200);
    uploads.page_gone();
    EXPECT_EQ(uploads.held(), 0u);
    EXPECT_EQ(uploads.take(NAME), std::nullopt);
    EXPECT_EQ(store.send(AT + OTHER + "?from=" + std::to_string(PIECE), KEY, size, last), 403);
    ASSERT_EQ(store.put(AT + NAME, KEY, {2}), 200) << "the next page is refused";
    EXPECT_EQ(uploads.take(NAME), std::vector<std::uint8_t>{2});

    // A look that comes once the store has gone finds nothing to let go.
    ASSERT_EQ(store.put(AT + OTHER, KEY, {5}), 200);
    store.uploads.reset();
    store.timers.look();
}

// The size each piece announces: decimal digits, up to the largest call's bytes.
TEST(BridgeUploads, TheSizeIsDigitsWithinTheBound) {
    struct Case {
        std::string size;
        int status;
    };
    const Case cases[] = {
        {"1", 200},
        {"", 411},
        {"x", 411},
        {"12a", 411},
        {"-1", 411},
        {"+1", 411},
        {" 1", 411},
        {"1.0", 411},
        {std::to_string(desk::MAX_BRIDGE_BYTES + 1), 413},
        {"99999999999999999999999", 413},
    };
    const std::uint8_t body[] = {1};
    for (const auto& c : cases) {
        Store store;
        EXPECT_EQ(store.send(AT + NAME, KEY, c.size, body), c.status) << '"' << c.size << '"';
        EXPECT_EQ(store.uploads->held(), c.status == 200 ? 1u : 0u) << '"' << c.size << '"';
    }
}

// The bytes kept, those being read included, stay within the store's bound. An upload past it
// waits, unanswered, before its first piece is read, behind those that came before it, whatever
// their sizes; room comes back as bytes are taken, let go or refused, and each wait gets room
// for its whole upload at once, in turn. A wait is given up when its page goes, or after looks
// that found nothing moved in the store; the first pieces waiting have a bound of their own.
TEST(BridgeUploads, PastTheBoundUploadsWaitTheirTurn) {
    Store store(10);
    auto& uploads = *store.uploads;
    const auto answer = [] { return std::make_shared<int>(NO_ANSWER); };
    // Bodies the store reads once their wait is over: they last as long as the test.
    const std::vector<std::uint8_t> six(6, 1), five(5, 2), one{3}, ten(10, 1);
    ASSERT_EQ(store.put(AT + NAME, KEY, six), 200);
    const std::string second = "22222222222222222222222222222222";
    const std::string third = "33333333333333333333333333333333";
    const auto big = answer(), small = answer();
    EXPECT_EQ(store.put(AT + second, KEY, five, "", big), NO_ANSWER);
    EXPECT_EQ(store.put(AT + third, KEY, one, "", small), NO_ANSWER)
        << "went ahead of a wait, though it fits";
    EXPECT_EQ(uploads.waiting(), 2u);
    EXPECT_EQ(uploads.held(), 6u);
    // Looks while they wait: what is kept is let go only once untouched, the waits stay.
    store.timers.look(BridgeUploads::IDLE_SWEEPS - 1);
    EXPECT_EQ(uploads.waiting(), 2u);
    ASSERT_TRUE(uploads.take(NAME));
    EXPECT_EQ(*big, 200);
    EXPECT_EQ(*small, 200);
    EXPECT_EQ(uploads.held(), 6u);
    EXPECT_EQ(uploads.take(second), std::vector<std::uint8_t>(5, 2));
    EXPECT_EQ(uploads.take(third), std::vector<std::uint8_t>{3});

    // The page goes: its waits are answered so.
    ASSERT_EQ(store.put(AT + NAME, KEY, ten), 200);
    const auto left = answer();
    EXPECT_EQ(store.put(AT + second, KEY, one, "", left), NO_ANSWER);
    uploads.page_gone();
    EXPECT_EQ(*left, 410);
    EXPECT_EQ(uploads.held(), 0u);

    // Nothing moves in the store for QUIET_SWEEPS looks in a row: its waits are given up, not
    // before. A body being read the whole time holds its room, and nothing lets it go.
    Store slow(10);
    slow.hold_reads = true;
    const auto reading = answer(), stuck = answer(), moved = answer();
    EXPECT_EQ(slow.put(AT + NAME, KEY, ten, "", reading), NO_ANSWER);
    EXPECT_EQ(slow.put(AT + second, KEY, one, "", stuck), NO_ANSWER);
    // Each time, the first look finds what moved before it.
    slow.timers.look(BridgeUploads::QUIET_SWEEPS);
    EXPECT_EQ(slow.put(AT + third, KEY, one, "", moved), NO_ANSWER); // the store moves
    slow.timers.look(BridgeUploads::QUIET_SWEEPS);
    EXPECT_EQ(*stuck, NO_ANSWER) << "given up while the store moved";
    slow.timers.look();
    EXPECT_EQ(*stuck, 504);
    EXPECT_EQ(*moved, 504);
    slow.run_reads();
    EXPECT_EQ(*reading, 200);

    // The first pieces waiting have a bound of their own: past it, one is refused at once.
    Store full(desk::MAX_BRIDGE_BYTES);
    constexpr std::size_t PIECE = BridgeUploads::PIECE;
    const std::vector<std::uint8_t> largest(desk::MAX_BRIDGE_BYTES, 1);
    const auto size = std::to_string(largest.size());
    ASSERT_EQ(full.send(AT + NAME, KEY, size, std::span(largest).first(PIECE)), 200);
    std::size_t waits = 0;
    int status = NO_ANSWER;
    for (; status == NO_ANSWER && waits <= BridgeUploads::WAITING_MOST / PIECE; ++waits) {
        char name[33];
        std::snprintf(name, sizeof name, "%032zx", waits);
        status = full.send(AT + name, KEY, size, std::span(largest).first(PIECE), answer());
    }
    EXPECT_EQ(status, 503);
    EXPECT_EQ(waits - 1, BridgeUploads::WAITING_MOST / PIECE) << "first pieces waiting";
}

// Bytes larger than a piece come in pieces, in turn, each where the one before ended and with the
// same size announced; a call takes them only once they have all come. A piece out of turn, of
// another size or announcing another whole lets the upload go; an address that names no piece
// is refused and leaves it as it was.
TEST(BridgeUploads, BytesComeInPiecesInTurn) {
    constexpr std::size_t PIECE = BridgeUploads::PIECE;
    std::vector<std::uint8_t> bytes(2 * PIECE + 3);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
    {
        Store store;
        ASSERT_EQ(store.put(AT + NAME, KEY, bytes), 200);
        EXPECT_EQ(store.uploads->held(), bytes.size());
        EXPECT_EQ(store.uploads->take(NAME), bytes);
    }
    const auto first = std::span<const std::uint8_t>(bytes).first(PIECE);
    const auto second = std::span<const std::uint8_t>(bytes).subspan(PIECE, PIECE);
    const std::string size = std::to_string(bytes.size());
    const std::string next = AT + NAME + "?from=" + std::to_string(PIECE);
    struct Case {
        std::string what, url, size;
        std::span<const std::uint8_t> body;
        int status;
    };
    const Case cases[] = {
        {"out of turn", AT + NAME + "?from=" + std::to_string(2 * PIECE), size, second, 400},
        {"shorter", next, size, second.first(PIECE - 1), 400},
        {"longer", next, size, std::span<const std::uint8_t>(bytes).subspan(PIECE), 400},
        {"another whole", next, std::to_string(bytes.size() + 1), second, 400},
        {"the first again", AT + NAME, size, first, 403},
        {"at zero", AT + NAME + "?from=0", size, first, 403},
        {"not an offset", AT + NAME + "?from=x", size, second, 403},
        {"not a query of ours", AT + NAME + "?at=" + std::to_string(PIECE), size, second, 403},
        {"no upload there", AT + OTHER + "?from=" + std::to_string(PIECE), size, second, 403},
        {"the wrong key", next, size, second, 403},
    };
    for (const auto& c : cases) {
        Store store;
        ASSERT_EQ(store.send(AT + NAME, KEY, size, first), 200) << c.what;
        const std::string key = c.what == "the wrong key" ? "k3y-of-twenty-chars?" : KEY;
        EXPECT_EQ(store.send(c.url, key, c.size, c.body), c.status) << c.what;
        if (c.status == 400) {
            EXPECT_EQ(store.uploads->held(), 0u) << c.what << ": not let go";
            EXPECT_EQ(store.uploads->take(NAME), std::nullopt) << c.what;
        } else {
            EXPECT_EQ(store.send(next, KEY, size, second), 200) << c.what << ": upload lost";
        }
    }
    // Taken before all its pieces came: nothing, and it is let go.
    Store store;
    ASSERT_EQ(store.send(AT + NAME, KEY, size, first), 200);
    EXPECT_EQ(store.uploads->take(NAME), std::nullopt);
    EXPECT_EQ(store.uploads->held(), 0u);
    EXPECT_EQ(store.send(next, KEY, size, second), 403);
}

} // namespace
