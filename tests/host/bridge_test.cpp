// The host's side of the script bridge: each kind of call reaches the right end, and the page's
// promise is settled with the operation's value or the refusal text, or not at all.
#include "platform/core/app/bridge.hpp"
#include "platform/core/app/testing/headless_host.hpp"
#include "platform/core/permissions/glob.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Answers "echo" with its arguments, "fail" with an error, and knows nothing else.
class EchoService final : public desk::Service {
  public:
    std::string_view identifier() const override { return "test"; }
    std::optional<desk::CommandResult> handle(const desk::HostHandle&,
                                              const desk::CommandCall& call) override {
        if (call.operation == "echo")
            return boost::json::value(
                boost::json::object{{"args", call.args}, {"window", call.window_label}});
        if (call.operation == "fail")
            return std::unexpected(std::string("it failed"));
        return std::nullopt;
    }
};

std::shared_ptr<const desk::PermissionAuthority> authority() {
    desk::PermissionTable table;
    for (const char* key :
         {"desk:test|echo", "desk:test|fail", "desk:test|other", "desk:ghost|x"}) {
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

    // "resolve <json>", "reject <text>", or "none" when the promise is left unsettled.
    std::string call(const std::string& payload, const std::string& origin = "desk://localhost/",
                     const std::string& window = "main") {
        std::optional<std::string> settled;
        dispatcher.dispatch(host.handle(), {payload, window, window, origin},
                            [&](std::expected<std::string, std::string> answer) {
                                settled =
                                    answer ? "resolve " + *answer : "reject " + answer.error();
                            });
        return settled.value_or("none");
    }

    std::string payload(const std::string& command, const std::string& args = "{}") {
        return R"({"cmd":")" + command + R"(","args":)" + args + R"(,"key":")" + KEY.text() + "\"}";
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
        // The key twice, once wrong: not the right key.
        {"{" + key + R"(,"cmd":"desk:test|echo","key":"wrong"})", "none"},
        {R"({"key":"wrong","cmd":"desk:test|echo",)" + key + "}", "none"},
        // A key that only comes after what cannot be read is not found: dropped.
        {R"({"cmd":"desk:test|echo","args":)" + nested(args_limit + 1) + "," + key + "}", "none"},
        {R"({"cmd":"desk:test|echo","args":[1,,)" + key + "}", "none"},
        // With the right key, the message is told what is wrong with it.
        {"{" + key + R"(,"cmd":3})", "reject invalid call: `cmd` is not a text"},
        {"{" + key + "}", "reject invalid call: `cmd` is not a text"},
        {"{" + key + R"(,"cmd":"desk:test|echo","args":)",
         "reject invalid call: not a JSON object"},
        {"{" + key + R"(,"cmd":"desk:test|echo"} trailing)",
         "reject invalid call: not a JSON object"},
        {R"({"cmd":"desk:test|echo",)" + key + R"(,"args":[1,,]})",
         "reject invalid call: not a JSON object"},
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
        if (c.expected == "none")
            EXPECT_NE(report.find("wrong call key"), std::string::npos) << c.payload.substr(0, 120);
        else
            EXPECT_EQ(report, "") << c.payload.substr(0, 120);
    }
}

// A message over the size bound is dropped before it is parsed, whatever it holds; one at the
// bound is answered.
TEST(Bridge, AMessageOverTheSizeBoundIsDroppedUnread) {
    Fixture f;
    const std::size_t limit = desk::BridgeDispatcher::max_message_size;
    // An echo call padded with a text argument to exactly `size` bytes.
    const auto padded = [&f](std::size_t size) {
        const std::string shell = f.payload("desk:test|echo", R"({"pad":""})");
        std::string message = shell;
        message.insert(shell.find(R"("})"), std::string(size - shell.size(), 'p'));
        return message;
    };
    struct Case {
        std::size_t size;
        bool answered;
        std::string report;
    };
    const Case cases[] = {
        {limit, true, ""},
        {limit + 1, false,
         "call dropped: message too large: " + std::to_string(limit + 1) + " bytes (at most " +
             std::to_string(limit) + ")\n"},
    };
    for (const auto& c : cases) {
        const std::string message = padded(c.size);
        ASSERT_EQ(message.size(), c.size);
        testing::internal::CaptureStderr();
        const std::string answer = f.call(message);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.size;
        EXPECT_EQ(answer.rfind("resolve {\"args\":{\"pad\":\"ppp", 0) == 0, c.answered)
            << answer.substr(0, 80);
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
