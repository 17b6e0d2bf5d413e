// Bytes the bridge's channel hands over before a call: kept only for a request with the call key
// under a name the channel draws, taken once, and let go when no call takes them in time.
#include "platform/linux/gtk/bridge_uploads.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using desk::gtk::BridgeUploads;
const std::string KEY = "k3y-of-twenty-chars!";
const std::string NAME = "0123456789abcdef0123456789abcdef";
const std::string AT = "desk://localhost/.desk-upload/";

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
        BridgeUploads uploads("desk", KEY);
        EXPECT_EQ(uploads.put(c.url, c.key, {1, 2, 3}), c.status) << c.url << " " << c.key;
        EXPECT_EQ(uploads.take(NAME).has_value(), c.status == 200) << c.url << " " << c.key;
    }
}

TEST(BridgeUploads, EachNameIsTakenOnce) {
    BridgeUploads uploads("desk", KEY);
    ASSERT_EQ(uploads.put(AT + NAME, KEY, {1, 2, 3}), 200);
    // A name in use is not taken over.
    EXPECT_EQ(uploads.put(AT + NAME, KEY, {9}), 403);
    EXPECT_EQ(uploads.take(NAME), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(uploads.take(NAME), std::nullopt);
    EXPECT_EQ(uploads.take("elsewhere"), std::nullopt);
    // An empty call's bytes are bytes all the same.
    ASSERT_EQ(uploads.put(AT + NAME, KEY, {}), 200);
    EXPECT_EQ(uploads.take(NAME), std::vector<std::uint8_t>{});
}

TEST(BridgeUploads, WhatNoCallTakesIsLetGo) {
    using namespace std::chrono_literals;
    BridgeUploads uploads("desk", KEY, 50ms);
    const std::string other = "ffffffffffffffffffffffffffffffff";
    ASSERT_EQ(uploads.put(AT + NAME, KEY, {1}), 200);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(uploads.put(AT + other, KEY, {2}), 200);
    EXPECT_EQ(uploads.take(NAME), std::nullopt);
    EXPECT_EQ(uploads.take(other), std::vector<std::uint8_t>{2});
}

} // namespace
