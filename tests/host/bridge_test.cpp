// The host's side of the script bridge: each kind of call reaches the right end, and the page's
// promise is settled with the operation's value or the refusal text, or not at all.
#include "platform/core/app/bridge.hpp"
#include "platform/core/app/testing/headless_host.hpp"
#include "platform/core/permissions/glob.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Answers "echo" with its arguments, "bytes" with its arguments and the bytes that came with
// them, "fail" with an error, and knows nothing else.
class EchoService final : public desk::Service {
  public:
    std::string_view identifier() const override { return "test"; }
    std::optional<desk::CommandResult> handle(const desk::HostHandle&,
                                              const desk::CommandCall& call) override {
        if (call.operation == "echo")
            return boost::json::value(
                boost::json::object{{"args", call.args}, {"window", call.window_label}});
        if (call.operation == "bytes") {
            desk::CommandValue value(boost::json::object{{"args", call.args}});
            value.bytes.assign(call.bytes.begin(), call.bytes.end());
            return value;
        }
        if (call.operation == "fail")
            return std::unexpected(std::string("it failed"));
        return std::nullopt;
    }
};

std::shared_ptr<const desk::PermissionAuthority> authority() {
    desk::PermissionTable table;
    for (const char* key : {"desk:test|echo", "desk:test|bytes", "desk:test|fail",
                            "desk:test|other", "desk:ghost|x"}) {
        desk::CommandGrant grant;
        grant.window_labels.push_back(*desk::GlobPattern::compile("main"));
        desk::insert_key(table.allowed, key, {grant});
    }
    return std::make_shared<const desk::PermissionAuthority>(
        desk::PermissionAuthority::build({}, std::move(table)));
}

const auto KEY = desk::CallKey::from_bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});

struct Fixture {
    desk::testing::HeadlessHost host{[] {
        desk::testing::HeadlessOptions options;
        options.services.push_back(std::make_unique<EchoService>());
        return options;
    }()};
    desk::BridgeDispatcher dispatcher{
        authority(), KEY, {"desk://localhost", {}}, [](std::function<void()> work) { work(); }};

    // "resolve <json>", "reject <text>", or "none" when the promise is left unsettled; the size
    // of each block of bytes the answer carries follows its JSON as " +<size>".
    std::string call(const std::string& payload, const std::string& origin = "desk://localhost/",
                     const std::string& window = "main") {
        return call(desk::BridgeMessage{payload, window, window, origin});
    }
    std::string call(desk::BridgeMessage message) {
        std::optional<std::string> settled;
        dispatcher.dispatch(host.handle(), std::move(message),
                            [&](std::expected<desk::BridgeAnswer, std::string> answer) {
                                if (!answer)
                                    return settled.emplace("reject " + answer.error()), void();
                                settled = "resolve " + answer->json;
                                for (const auto& block : answer->bytes)
                                    *settled += " +" + std::to_string(block->size());
                            });
        return settled.value_or("none");
    }

    std::string payload(const std::string& command, const std::string& args = "{}") {
        return R"({"key":")" + KEY.text() + R"(","cmd":")" + command + R"(","args":)" + args + "}";
    }
};

TEST(Bridge, SettlesEachKindOfCallAsThePageExpects) {
    Fixture f;
    struct Case {
        std::string payload, origin, window, expected;
    };
    const Case cases[] = {
        {f.payload("desk:test|echo", R"({"n":1})"), "desk://localhost/index.html", "main",
         R"(resolve {"args":{"n":1},"window":"main"})"},
        {f.payload("desk:test|fail"), "desk://localhost/", "main", "reject it failed"},
        {f.payload("desk:test|other"), "desk://localhost/", "main",
         "reject Command other not found"},
        {f.payload("desk:ghost|x"), "desk://localhost/", "main", "reject plugin ghost not found"},
        {f.payload("desk:test|secret"), "desk://localhost/", "main",
         "reject Command desk:test|secret not allowed by ACL"},
        // The origin and window are the web view's report, whatever the page says in its args.
        {f.payload("desk:test|echo", R"({"origin":"desk://localhost"})"), "https://elsewhere.test/",
         "main", "reject Command desk:test|echo not allowed by ACL"},
        {f.payload("desk:test|echo"), "desk://localhost/", "other",
         "reject Command desk:test|echo not allowed by ACL"},
        {f.payload("own_command"), "desk://localhost/", "main",
         "reject Command own_command not found"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.call(c.payload, c.origin, c.window), c.expected) << c.payload;
}

// Bytes waiting for calls under names, as the web view keeps them, and the names calls asked for.
struct WaitingBytes {
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> kept;
    std::vector<std::string> asked;
    auto taker() {
        return [this](std::string_view name) -> std::optional<std::vector<std::uint8_t>> {
            asked.emplace_back(name);
            auto found = kept.find(name);
            if (found == kept.end())
                return std::nullopt;
            auto bytes = std::move(found->second);
            kept.erase(found);
            return bytes;
        };
    }
};

// Arrays and objects `levels` deep around a number: nested(2) is [[1]].
std::string nested(std::size_t levels) {
    return std::string(levels, '[') + "1" + std::string(levels, ']');
}

// The call key decides first: whatever a message holds, without the right key it is dropped
// (no answer, one line on stderr). Only a message that carries the key is told what is wrong.
TEST(Bridge, OnlyAMessageWithTheRightKeyIsAnsweredAtAll) {
    Fixture f;
    const std::string key = R"("key":")" + KEY.text() + "\"";
    // The message itself is one level; the arguments may use the others.
    const std::size_t args_limit = desk::BridgeDispatcher::max_depth - 1;
    struct Case {
        std::string payload, expected;
    };
    const Case cases[] = {
        // Malformed, without the key or with a wrong one: dropped all the same.
        {"not json", "none"},
        {"", "none"},
        {R"([1,2])", "none"},
        {R"("text")", "none"},
        {R"({"cmd":3})", "none"},
        {R"({"cmd":3,"key":"wrong"})", "none"},
        {R"({"cmd":"desk:test|echo","key":"wrong"})", "none"},
        {R"({"cmd":"desk:test|echo"})", "none"},
        {R"({"cmd":"desk:test|echo","key":7})", "none"},
        {R"({"args":{"key":")" + KEY.text() + R"("},"cmd":"desk:test|echo"})", "none"},
        {R"({"key":"wrong","cmd":"desk:test|echo","args":)" + nested(200) + "}", "none"},
        {R"({"key":"wrong","cmd":)", "none"},
        // The call's key is the first: a wrong one first is not made right by the right one
        // later, and the right one first is answered, a second key being a member twice.
        {R"({"key":"wrong","cmd":"desk:test|echo",)" + key + "}", "none"},
        {R"({"key":")" + KEY.text().substr(0, 19) + R"(","cmd":"desk:test|echo"})", "none"},
        {"{" + key + R"(,"cmd":"desk:test|echo","key":"wrong"})",
         "reject invalid call: a member of the message comes twice"},
        // A key that only comes after what cannot be read is not found: dropped.
        {R"({"cmd":"desk:test|echo","args":)" + nested(args_limit + 1) + "," + key + "}", "none"},
        {R"({"cmd":"desk:test|echo","args":[1,,)" + key + "}", "none"},
        // With the right key, the message is told what is wrong with it.
        {"{" + key + R"(,"cmd":3})", "reject invalid call: `cmd` is not a text"},
        {"{" + key + "}", "reject invalid call: `cmd` is not a text"},
        {"{" + key + R"(,"cmd":"desk:test|echo","args":)",
         "reject invalid call: its arguments are not one JSON value"},
        {"{" + key + R"(,"cmd":"desk:test|echo"} trailing)",
         "reject invalid call: not a JSON object"},
        {R"({"cmd":"desk:test|echo",)" + key + R"(,"args":[1,,]})",
         "reject invalid call: its arguments are not one JSON value"},
        {"{" + key + R"(,"cmd":"desk:test|echo","args":)" + nested(args_limit + 1) + "}",
         "reject invalid call: arguments nested too deeply"},
        {"{" + key + R"(,"cmd":"desk:test|echo","args":)" + nested(100000) + "}",
         "reject invalid call: arguments nested too deeply"},
        {"{" + key + R"(,"cmd":"desk:test|echo","other":)" + nested(args_limit + 1) + "}",
         "reject invalid call: nested too deeply"},
        // At the limit the arguments are whole.
        {"{" + key + R"(,"cmd":"desk:test|echo","args":)" + nested(args_limit) + "}",
         R"(resolve {"args":)" + nested(args_limit) + R"(,"window":"main"})"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(f.call(c.payload), c.expected) << c.payload.substr(0, 120);
        const std::string report = testing::internal::GetCapturedStderr();
        if (c.expected == "none") {
            EXPECT_NE(report.find("wrong call key"), std::string::npos) << c.payload.substr(0, 120);
            EXPECT_EQ(report.find(KEY.text().substr(0, 8)), std::string::npos) << report;
        } else
            EXPECT_EQ(report, "") << c.payload.substr(0, 120);
    }
}

// A message over the size bound is refused before it is parsed, whatever it holds: only its
// beginning is read, for the key. Answered when the key comes first, as the page's bridge sends
// it; dropped, as any call without the key, when it does not. One at the bound is answered.
TEST(Bridge, AMessageOverTheSizeBoundIsRefusedUnread) {
    Fixture f;
    const std::size_t limit = desk::BridgeDispatcher::max_message_size;
    const std::string key = R"("key":")" + KEY.text() + "\"";
    // `shell` with its text argument padded to exactly `size` bytes.
    const auto padded = [](std::string shell, std::size_t size) {
        shell.insert(shell.find(R"(pad":")") + 6, std::string(size - shell.size(), 'p'));
        return shell;
    };
    const std::string key_first = "{" + key + R"(,"cmd":"desk:test|echo","args":{"pad":""}})";
    const std::string key_last =
        R"({"cmd":"desk:test|echo","args":{"pad":""},"key":")" + KEY.text() + "\"}";
    const std::string too_large = "message too large: " + std::to_string(limit + 1) +
                                  " bytes (at most " + std::to_string(limit) + ")";
    struct Case {
        std::string message, expected, report;
    };
    const Case cases[] = {
        {padded(key_first, limit), R"(resolve {"args":{"pad":"ppp)", ""},
        // Read as far as the member after the arguments, where the reading stops: the key that
        // only comes there is not found.
        {padded(key_last, limit), "none", "call dropped: wrong call key: received no key\n"},
        {padded(key_first, limit + 1), "reject invalid call: " + too_large, ""},
        // Broken past its beginning, or nested too deeply: the same answer, nothing parsed.
        {padded("{" + key + R"(,"cmd":"desk:test|echo","args":[[[{"pad":"")", limit + 1),
         "reject invalid call: " + too_large, ""},
        {padded("{" + key + R"(,"cmd":"desk:test|echo","args":)" + nested(100) + R"(,"pad":"")",
                limit + 1),
         "reject invalid call: " + too_large, ""},
        {padded(key_last, limit + 1), "none", "call dropped: " + too_large + "\n"},
        {padded(R"({"key":"wrong","cmd":"desk:test|echo","args":{"pad":""}})", limit + 1), "none",
         "call dropped: " + too_large + "\n"},
    };
    for (const auto& c : cases) {
        ASSERT_GE(c.message.size(), limit);
        testing::internal::CaptureStderr();
        const std::string answer = f.call(c.message);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.message.substr(0, 80);
        EXPECT_EQ(answer.substr(0, c.expected.size()), c.expected) << c.message.substr(0, 80);
    }
    // 300 MB, as large a call as a page may build: the same answer, with its size, and nothing
    // more read of it (moved in, not copied, to keep the test's own size down).
    std::string huge = padded(key_first, 300'000'000);
    EXPECT_EQ(f.call(desk::BridgeMessage{std::move(huge), "main", "main", "desk://localhost/"}),
              "reject invalid call: message too large: 300000000 bytes (at most " +
                  std::to_string(limit) + ")");
}

// Bytes come beside the JSON: the message names where they wait, all its blocks back to back,
// and each block's size; the call takes them there once, after its key, and they go back beside
// the answer's JSON. Bytes that are not there, or not of the sizes named, are refused; so is a
// call over the bounds of bytes or blocks, which lets its bytes go unread. A call with the wrong
// key takes nothing; one the table refuses lets its bytes go.
TEST(Bridge, BytesTravelBesideTheJson) {
    Fixture f;
    const std::string origin = "desk://localhost/";
    WaitingBytes store;
    auto& waiting = store.kept;
    auto& asked = store.asked;
    const auto take = store.taker();
    const auto sizes = [](std::size_t count, std::size_t size) {
        std::string list;
        for (std::size_t i = 0; i < count; ++i)
            list += (i ? "," : "") + std::to_string(size);
        return R"({"at":"n","sizes":[)" + list + "]}";
    };
    const std::string echoed = R"(resolve {"args":{"b":{"$bytes":0}}})";
    const std::string not_found = "reject invalid call: its bytes were not found";
    const std::string not_where = "reject invalid call: `bytes` is not where and how many";
    const std::string most = std::to_string(desk::MAX_BRIDGE_BYTES);
    struct Case {
        std::string bytes;                          // the message's "bytes" member
        std::optional<std::size_t> waiting;         // bytes waiting under "n"
        std::string expected;
        bool taken = true;                          // whether the call asked for them
        std::string key = KEY.text(), from = "desk://localhost/";
    };
    std::string all_blocks = echoed;
    for (std::size_t i = 0; i < desk::MAX_BRIDGE_BLOCKS; ++i)
        all_blocks += " +0";
    const Case cases[] = {
        {R"({"at":"n","sizes":[3,0,1,2]})", 6, echoed + " +3 +0 +1 +2"},
        {sizes(1, desk::MAX_BRIDGE_BYTES), desk::MAX_BRIDGE_BYTES, echoed + " +" + most},
        {sizes(desk::MAX_BRIDGE_BLOCKS, 0), 0, all_blocks},
        // Not there (never, or taken already), or not the sizes named: refused, and let go.
        {sizes(1, 1), std::nullopt, not_found},
        {sizes(1, 5), 4, "reject invalid call: its bytes are 4 bytes, not the 5 it names"},
        {sizes(2, 2), 5, "reject invalid call: its bytes are 5 bytes, not the 4 it names"},
        // Over the bounds: refused unread, whatever waits, and what waits is let go.
        {sizes(1, 300'000'000), 1,
         "reject invalid call: bytes too large: 300000000 bytes (at most " + most + ")"},
        {R"({"at":"n","sizes":[)" + most + ",1]}", 1,
         "reject invalid call: bytes too large: " + std::to_string(desk::MAX_BRIDGE_BYTES + 1) +
             " bytes (at most " + most + ")"},
        {R"({"at":"n","sizes":[18446744073709551615,2]})", 1,
         "reject invalid call: bytes too large: 18446744073709551615 bytes (at most " + most + ")"},
        {sizes(300'000, 0), 0,
         "reject invalid call: too many blocks of bytes: 300000 (at most " +
             std::to_string(desk::MAX_BRIDGE_BLOCKS) + ")"},
        // A head that is not where and how many: what it names is let go, if it names a place.
        {"3", 1, not_where, false},
        {R"({"at":1,"sizes":[1]})", 1, not_where, false},
        {R"({"at":"n","sizes":[-1]})", 1, not_where},
        {R"({"at":"n","sizes":[1.5]})", 1, not_where},
        {R"({"at":"n"})", 1, not_where},
        {sizes(1, 1), 1, "none", false, "wrong"},
        {sizes(1, 1), 1, "reject Command desk:test|bytes not allowed by ACL", true, KEY.text(),
         "https://elsewhere.test/"},
    };
    for (const auto& c : cases) {
        waiting.clear();
        asked.clear();
        if (c.waiting)
            waiting["n"] = std::vector<std::uint8_t>(*c.waiting, 7);
        const std::string payload = R"({"key":")" + c.key + R"(","cmd":"desk:test|bytes","bytes":)" +
                                    c.bytes + R"(,"args":{"b":{"$bytes":0}}})";
        testing::internal::CaptureStderr();
        EXPECT_EQ(f.call(desk::BridgeMessage{payload, "main", "main", c.from, take}), c.expected)
            << c.bytes.substr(0, 80);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(asked, c.taken ? std::vector<std::string>{"n"} : std::vector<std::string>{})
            << c.bytes.substr(0, 80);
        if (c.taken) {
            EXPECT_TRUE(waiting.empty()) << c.bytes.substr(0, 80);
        }
    }
    // Taken once: the same name a second time finds nothing.
    waiting["n"] = {1, 2, 3};
    const std::string payload = R"({"key":")" + KEY.text() +
                                R"(","cmd":"desk:test|bytes","bytes":{"at":"n","sizes":[3]}})";
    EXPECT_EQ(f.call(desk::BridgeMessage{payload, "main", "main", origin, take}),
              R"(resolve {"args":null} +3)");
    EXPECT_EQ(f.call(desk::BridgeMessage{payload, "main", "main", origin, take}), not_found);
}

// The page's bridge writes its own head, then the arguments' text as the page handed it over:
// {"key":...,"cmd":...[,"bytes":...],"args":<text>}. Whatever the text holds, it is read as one JSON
// value or the call is refused with an answer: it never runs another command, is never dropped,
// never names other bytes; and the bytes its head names are let go at once.
TEST(Bridge, TheArgumentsNeverAddToTheHead) {
    using namespace std::string_literals;
    Fixture f;
    const auto spliced = [](const std::string& text, bool with_bytes) {
        return R"({"key":")" + KEY.text() + R"(","cmd":"desk:test|bytes")" +
               (with_bytes ? R"(,"bytes":{"at":"n","sizes":[2]})" : "") + R"(,"args":)" + text +
               "}";
    };
    const std::string refused = "reject invalid call: its arguments are not one JSON value";
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {R"({"b":{"$bytes":0}})", R"(resolve {"args":{"b":{"$bytes":0}}})"},
        {" [1, \"x\"]\n", R"(resolve {"args":[1,"x"]})"},
        {R"({},"cmd":"desk:test|echo")", refused},
        {R"({},"key":"x")", refused},
        {R"({},"bytes":{"at":"elsewhere","sizes":[16]})", refused},
        {R"({"a":)", refused},
        {"", refused},
        {R"({"a":1} {"b":2})", refused},
        {"1 2", refused},
        {"{}}", refused},
        // The page's text holds what it holds, a NUL included: read whole, never ended there.
        {"{}}\0{\"b\":1}"s, refused},
        {"{\"b\":\"a\0b\"}"s, refused},
        {nested(40), "reject invalid call: arguments nested too deeply"},
    };
    for (const bool with_bytes : {false, true})
        for (const auto& c : cases) {
            const std::string payload = spliced(c.text, with_bytes);
            WaitingBytes store;
            store.kept["n"] = {7, 7};
            store.kept["elsewhere"] = std::vector<std::uint8_t>(16, 9);
            testing::internal::CaptureStderr();
            const std::string answer =
                f.call(desk::BridgeMessage{payload, "main", "main", "desk://localhost/",
                                           store.taker()});
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << payload;
            EXPECT_EQ(answer, c.expected + (with_bytes && c.expected.starts_with("resolve")
                                                ? " +2"
                                                : ""))
                << payload;
            // Only the head's bytes are asked for, and they no longer wait.
            EXPECT_EQ(store.asked, with_bytes ? std::vector<std::string>{"n"}
                                              : std::vector<std::string>{})
                << payload;
            EXPECT_EQ(store.kept.count("n"), with_bytes ? 0u : 1u) << payload;
            EXPECT_EQ(store.kept.count("elsewhere"), 1u) << payload;
        }
}

// The page never gets an answer to a dropped call, yet the host keeps nothing of it: a page
// that sends wrong keys without end must not make the host grow.
TEST(Bridge, DroppedCallsAreNotKeptAlive) {
    Fixture f;
    auto witness = std::make_shared<int>(0);
    int answered = 0;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 1000; ++i)
        f.dispatcher.dispatch(
            f.host.handle(),
            {R"({"key":"wrong","cmd":"desk:test|echo"})", "main", "main", "desk://localhost/"},
            [witness, &answered](auto) { ++answered; });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(witness.use_count(), 1) << "replies of dropped calls are still held";
}

} // namespace
