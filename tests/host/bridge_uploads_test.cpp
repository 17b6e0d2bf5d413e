// Bytes the bridge's channel hands over before a call: kept only for a request with the call key
// under a name the channel draws, taken once, within a total bound, and let go on a timer of
// their own when no call takes them in time. The store's timers are the test's: nothing waits.
#include "platform/linux/gtk/bridge_uploads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
    void run(std::size_t which) { std::exchange(set.at(which).second, {})(); }
};

struct Store {
    Timers timers;
    std::shared_ptr<BridgeUploads> uploads;
    explicit Store(std::size_t most = BridgeUploads::MOST)
        : uploads(std::make_shared<BridgeUploads>("desk", KEY, timers.schedule(),
                                                  BridgeUploads::KEPT, most)) {}

    // As the channel hands bytes over: in pieces, each announcing the whole's size, each
    // piece's body read into what the store gives for it. The status of the last piece sent.
    int put(const std::string& url, const std::string& key, const std::vector<std::uint8_t>& bytes,
            std::string size = "") {
        if (size.empty())
            size = std::to_string(bytes.size());
        int status = 200;
        std::size_t from = 0;
        do {
            const auto piece =
                std::span(bytes).subspan(from, std::min(BridgeUploads::PIECE, bytes.size() - from));
            status = send(url + (from ? "?from=" + std::to_string(from) : ""), key, size, piece);
            from += piece.size();
        } while (status == 200 && from < bytes.size());
        return status;
    }
    // One piece, whose body is `body`.
    int send(const std::string& url, const std::string& key, const std::string& size,
             std::span<const std::uint8_t> body) {
        return uploads->receive(url, key, size, [body](std::span<std::uint8_t> into) {
            if (into.size() != body.size())
                return false;
            std::ranges::copy(body, into.begin());
            return true;
        });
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

// Each upload has a timer of its own, set as it arrives, whatever else the store does: it lets
// go of that upload, and of no later one under the same name.
TEST(BridgeUploads, WhatNoCallTakesIsLetGoOnItsOwnTimer) {
    Store store;
    auto& uploads = *store.uploads;
    ASSERT_EQ(store.put(AT + NAME, KEY, {1}), 200);
    ASSERT_EQ(store.put(AT + OTHER, KEY, {2, 2}), 200);
    ASSERT_EQ(store.timers.set.size(), 2u);
    for (const auto& [delay, work] : store.timers.set)
        EXPECT_EQ(delay, BridgeUploads::KEPT);
    EXPECT_EQ(uploads.held(), 3u);
    store.timers.run(0);
    EXPECT_EQ(uploads.held(), 2u) << "the first upload's timer did not let it go";
    EXPECT_EQ(uploads.take(NAME), std::nullopt);
    EXPECT_EQ(uploads.take(OTHER), (std::vector<std::uint8_t>{2, 2}));
    EXPECT_EQ(uploads.held(), 0u);
    store.timers.run(1); // taken already: nothing to do

    // The name taken and used again: the first upload's timer leaves the second alone.
    ASSERT_EQ(store.put(AT + NAME, KEY, {3}), 200);
    ASSERT_EQ(uploads.take(NAME), std::vector<std::uint8_t>{3});
    ASSERT_EQ(store.put(AT + NAME, KEY, {4}), 200);
    store.timers.run(2);
    EXPECT_EQ(uploads.held(), 1u);
    store.timers.run(3);
    EXPECT_EQ(uploads.held(), 0u);
    EXPECT_EQ(uploads.take(NAME), std::nullopt);

    // A timer that comes once the store has gone finds nothing to let go.
    ASSERT_EQ(store.put(AT + OTHER, KEY, {5}), 200);
    store.uploads.reset();
    store.timers.run(4);
}

// The bytes waiting, those being read included, stay within the store's bound: a body over it is
// refused before it is read, and the room comes back as bytes are taken, let go or refused.
TEST(BridgeUploads, TheBytesWaitingHaveATotalBound) {
    struct Case {
        std::string size;
        int status; // 0: room made
    };
    const std::string most = std::to_string(desk::MAX_BRIDGE_BYTES);
    const Case cases[] = {
        {"0", 0},
        {most, 0},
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
    for (const auto& c : cases) {
        Store store;
        const auto room = store.uploads->reserve(c.size);
        EXPECT_EQ(room ? 0 : room.error(), c.status) << '"' << c.size << '"';
    }

    Store store(10);
    auto& uploads = *store.uploads;
    {
        auto reading = uploads.reserve("4");
        ASSERT_TRUE(reading);
        ASSERT_EQ(store.put(AT + NAME, KEY, {1, 2, 3, 4}), 200);
        EXPECT_EQ(uploads.held(), 8u);
        const auto over = uploads.reserve("3");
        EXPECT_EQ(over ? 0 : over.error(), 503) << "past the bound";
        EXPECT_TRUE(uploads.reserve("2")) << "up to the bound";
    } // the body being read is refused: its room comes back
    EXPECT_EQ(uploads.held(), 4u);
    // Bytes that are not the size announced are refused, and give their room back.
    EXPECT_EQ(store.put(AT + OTHER, KEY, {1, 2}, "5"), 400);
    EXPECT_EQ(uploads.held(), 4u);
    ASSERT_TRUE(uploads.take(NAME));
    EXPECT_EQ(uploads.held(), 0u);
    EXPECT_EQ(store.put(AT + OTHER, KEY, std::vector<std::uint8_t>(10)), 200);
    EXPECT_EQ(store.put(AT + NAME, KEY, {1}), 503);
    store.timers.run(1);
    EXPECT_EQ(store.put(AT + NAME, KEY, {1}), 200) << "the timer gave no room back";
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
        // A timer for each piece, and only the latest's lets go.
        ASSERT_EQ(store.timers.set.size(), 3u);
        store.timers.run(0);
        store.timers.run(1);
        EXPECT_EQ(store.uploads->held(), bytes.size()) << "let go before its latest piece's time";
        EXPECT_EQ(store.uploads->take(NAME), bytes);
        store.put(AT + NAME, KEY, bytes);
        store.timers.run(5);
        EXPECT_EQ(store.uploads->held(), 0u) << "not let go after its latest piece's time";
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
