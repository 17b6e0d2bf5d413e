/*
 * Tests desk::check_call, which takes a call's command, key, origin and window and web-view labels
 * and decides whether to drop it, refuse it, or pass it on as a service call or an application
 * command. Most cases run against the authority built from the host's catalogue and its "main"
 * table; others run against a small hand-made table. describe reduces each outcome to one short
 * string, so expectations read as a table, and check fills in a call from the host's own page with
 * "main" labels and the correct key. The cases cover every granted key, labels and origins, wrong
 * keys, denials, web-view patterns, exact answer wording and repeated refusals.
 */
#include "config/permissions/permissions.hpp"
#include "platform/core/permissions/call_check.hpp"
#include "platform/core/permissions/command_key.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Built once, as a function-local static, from fixed bytes. text() is the form that calls carry,
// and it is what check sends by default.
const desk::CallKey& call_key() {
    static const desk::CallKey key =
        desk::CallKey::from_bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    return key;
}

// Built once and shared, so ARefusalChangesNothing checks the very object that the earlier calls
// went through.
const desk::PermissionAuthority& host_authority() {
    static const desk::PermissionAuthority authority =
        desk::PermissionAuthority::build(vd::construire_catalogue(), vd::construire_table("main"));
    return authority;
}

// The web view serves the host's content under its own scheme.
const desk::OriginRule content{"desk://localhost", {}};

// A page under the content rule's origin; this is the default origin for check.
constexpr const char* HERE = "desk://localhost/index.html";

// One outcome as a short text, so that cases read as a table.
std::string describe(const desk::CallCheck& outcome) {
    // One overload per alternative of CallCheck: std::visit does not compile unless every
    // alternative is handled.
    struct {
        std::string operator()(const desk::DropCall&) { return "drop"; }
        std::string operator()(const desk::RefuseCall& r) { return "refuse: " + r.answer; }
        std::string operator()(const desk::ServiceCall& s) {
            return "service " + s.service + " / " + s.operation + " / " +
                   std::to_string(s.grants.size()) + " grant(s)";
        }
        std::string operator()(const desk::ApplicationCall& a) {
            return "application " + a.command + " / " + std::to_string(a.grants.size()) +
                   " grant(s)";
        }
    } visitor;
    return std::visit(visitor, outcome);
}

// Defaults describe a legitimate call, so each case overrides only what it varies. The request
// fields go in the order command, key, origin, window, web view.
std::string check(const desk::PermissionAuthority& authority, const char* command,
                  const char* origin = HERE, const char* window = "main",
                  const char* webview = "main", std::string_view key = call_key().text()) {
    return describe(
        desk::check_call(authority, call_key(), content, {command, key, origin, window, webview}));
}

// Each allowed key must split into a service and an operation. ASSERT stops at the first key that
// does not, since the expected string needs both parts. Each key passes with exactly one grant.
TEST(CallCheck, EveryGrantedKeyPassesFromMainOnTheHostsContent) {
    for (const auto& [key, grants] : host_authority().allowed()) {
        const auto split = desk::split_command_key(key);
        ASSERT_TRUE(split) << key;
        EXPECT_EQ(check(host_authority(), key.c_str()), "service " + std::string(split->service) +
                                                            " / " + std::string(split->operation) +
                                                            " / 1 grant(s)");
    }
}

struct Case {
    const char* what;
    const char* command;
    const char* origin;
    const char* window;
    const char* expected;
};

class HostCalls : public testing::TestWithParam<Case> {};

// c.what is printed on failure, because test names carry only the index.
TEST_P(HostCalls, GetTheirAnswer) {
    const Case& c = GetParam();
    EXPECT_EQ(check(host_authority(), c.command, c.origin, c.window), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostCalls,
    testing::Values(
        Case{"the interface's drag", "desk:window|start_dragging", HERE, "main",
             "service window / start_dragging / 1 grant(s)"},
        Case{"label differing in case", "desk:window|minimize", HERE, "Main",
             "refuse: Command desk:window|minimize not allowed by ACL"},
        Case{"label going on after main", "desk:window|minimize", HERE, "main2",
             "refuse: Command desk:window|minimize not allowed by ACL"},
        Case{"empty label", "desk:window|minimize", HERE, "",
             "refuse: Command desk:window|minimize not allowed by ACL"},
        Case{"remote page in main", "desk:autostart|enable", "https://example.test/", "main",
             "refuse: Command desk:autostart|enable not allowed by ACL"},
        Case{"development server", "desk:autostart|enable", "http://localhost:1430/", "main",
             "refuse: Command desk:autostart|enable not allowed by ACL"},
        Case{"file scheme", "desk:autostart|enable", "file:///index.html", "main",
             "refuse: Command desk:autostart|enable not allowed by ACL"},
        Case{"show the window", "desk:window|show", HERE, "main",
             "refuse: Command desk:window|show not allowed by ACL"},
        Case{"hide the window", "desk:window|hide", HERE, "main",
             "refuse: Command desk:window|hide not allowed by ACL"},
        Case{"destroy the window", "desk:window|destroy", HERE, "main",
             "refuse: Command desk:window|destroy not allowed by ACL"},
        Case{"write a log record", "desk:log|write", HERE, "main",
             "refuse: Command desk:log|write not allowed by ACL"},
        Case{"run a program", "desk:process|execute", HERE, "main",
             "refuse: Command desk:process|execute not allowed by ACL"},
        Case{"exit the application", "desk:app|exit", HERE, "main",
             "refuse: Command desk:app|exit not allowed by ACL"},
        Case{"window icon", "desk:window|set_icon", HERE, "main",
             "refuse: Command desk:window|set_icon not allowed by ACL"},
        Case{"menu item icon", "desk:menu|set_icon", HERE, "main",
             "service menu / set_icon / 1 grant(s)"},
        Case{"tray image", "desk:tray|set_icon", HERE, "main",
             "service tray / set_icon / 1 grant(s)"},
        Case{"internal maximise toggle", "desk:window|internal_toggle_maximize", HERE, "main",
             "service window / internal_toggle_maximize / 1 grant(s)"},
        Case{"developer tools toggle", "desk:webview|internal_toggle_devtools", HERE, "main",
             "service webview / internal_toggle_devtools / 1 grant(s)"},
        Case{"maximise", "desk:window|maximize", HERE, "main",
             "refuse: Command desk:window|maximize not allowed by ACL"},
        Case{"plain maximise toggle", "desk:window|toggle_maximize", HERE, "main",
             "refuse: Command desk:window|toggle_maximize not allowed by ACL"},
        Case{"no separator", "desk:window", HERE, "main",
             "refuse: Command desk:window not allowed by ACL"},
        Case{"unknown service", "desk:nowhere|thing", HERE, "main",
             "refuse: Command desk:nowhere|thing not allowed by ACL"},
        Case{"granted key plus a tail", "desk:window|close|more", HERE, "main",
             "refuse: Command desk:window|close|more not allowed by ACL"},
        Case{"no service, own content", "greet", HERE, "main", "application greet / 0 grant(s)"},
        Case{"no service, other window", "greet", HERE, "other", "application greet / 0 grant(s)"},
        Case{"no service, remote page", "greet", "https://example.test/", "main",
             "refuse: Command greet not allowed by ACL"},
        Case{"streaming channel", "desk:__channel__|fetch", HERE, "main",
             "service __channel__ / fetch / 0 grant(s)"},
        Case{"streaming channel, remote", "desk:__channel__|fetch", "https://example.test/",
             "other", "service __channel__ / fetch / 0 grant(s)"}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// The line goes to standard error, which other programs of the session may read: it says that a
// wrong key came and how long it was, and holds no part of the host's key, even when what came is
// that key with a change, or a part of it.
TEST(CallCheck, AWrongCallKeyDropsTheCallWithOneLineHoldingNoPartOfTheKey) {
    // Its length is 20 bytes, as the own + "!" case reporting 21 shows.
    const std::string own(call_key().text());
    struct Case {
        std::string received, line;
    };
    // The count is in raw bytes: "bad\nkey\"\\\xff" is b,a,d, newline, k,e,y, quote, backslash and
    // one more byte, so 10. The fifth case keeps the length at 20 and changes only the last
    // character, always to one that differs from it.
    const Case cases[] = {
        {"", "call dropped: wrong call key: received no key"},
        {"HelloWorldHelloWorld", "call dropped: wrong call key: received a key of 20 bytes"},
        {"bad\nkey\"\\\xff", "call dropped: wrong call key: received a key of 10 bytes"},
        {own + "!", "call dropped: wrong call key: received a key of 21 bytes"},
        {own.substr(0, 19) + (own[19] == 'x' ? 'y' : 'x'),
         "call dropped: wrong call key: received a key of 20 bytes"},
        {own.substr(0, 8), "call dropped: wrong call key: received a key of 8 bytes"},
        {std::string(5000, 'k'), "call dropped: wrong call key: received a key of 5000 bytes"},
    };
    for (const auto& c : cases) {
        // A service command and an application command are dropped alike, so the key is judged
        // before the command.
        for (const char* command : {"desk:window|close", "greet"}) {
            const auto outcome = desk::check_call(host_authority(), call_key(), content,
                                                  {command, c.received, HERE, "main", "main"});
            const auto* drop = std::get_if<desk::DropCall>(&outcome);
            ASSERT_NE(drop, nullptr) << c.line;
            EXPECT_EQ(drop->report, c.line);
            // Slides a 4-character window over the real key, from offset 0 to 16 for 20 bytes. No
            // such slice may appear in the report.
            for (std::size_t at = 0; at + 4 <= own.size(); ++at)
                EXPECT_EQ(drop->report.find(own.substr(at, 4)), std::string::npos)
                    << "the host's key's characters " << at << " to " << at + 4 << " in "
                    << drop->report;
        }
    }
}

// A table exercising what the host's own table leaves empty: denials, web-view patterns,
// the application-commands flag and a key whose service nobody registered.
desk::PermissionAuthority hand_made_authority(bool application_commands) {
    // A null argument leaves that label list empty. The compiled pattern is dereferenced, so each
    // literal used here must compile.
    const auto grant = [](const char* window, const char* webview) {
        desk::CommandGrant g;
        if (window)
            g.window_labels.push_back(*desk::GlobPattern::compile(window));
        if (webview)
            g.webview_labels.push_back(*desk::GlobPattern::compile(webview));
        return std::vector<desk::CommandGrant>{std::move(g)};
    };
    desk::PermissionTable table;
    desk::insert_key(table.allowed, "desk:window|close", grant("main", nullptr));
    // The same key is both allowed for main and denied for nobody, to show that a denial applies
    // whatever the labels.
    desk::insert_key(table.denied, "desk:window|close", grant("nobody", nullptr));
    // Only a web-view pattern here, so the window label does not affect the match.
    desk::insert_key(table.allowed, "desk:webview|print", grant(nullptr, "preview-*"));
    // No service called ghost is registered anywhere, because the catalogue passed to build below
    // is empty.
    desk::insert_key(table.allowed, "desk:ghost|haunt", grant("*", nullptr));
    desk::insert_key(table.allowed, "greet", grant("main", nullptr));
    // When true, application commands need a grant of their own; when false, they pass with none.
    table.application_commands = application_commands;
    return desk::PermissionAuthority::build({}, std::move(table));
}

TEST(CallCheck, DenialsWebViewPatternsAndApplicationCommands) {
    const auto strict = hand_made_authority(true);
    const auto loose = hand_made_authority(false);
    // A local denial wins over the grant, whatever the labels.
    EXPECT_EQ(check(strict, "desk:window|close"),
              "refuse: Command desk:window|close not allowed by ACL");
    // Web-view patterns are tried against the web view's label, window patterns against the
    // window's.
    EXPECT_EQ(check(strict, "desk:webview|print", HERE, "main", "preview-1"),
              "service webview / print / 1 grant(s)");
    // The labels swapped: a window labelled preview-1 does not satisfy a web-view pattern.
    EXPECT_EQ(check(strict, "desk:webview|print", HERE, "preview-1", "main"),
              "refuse: Command desk:webview|print not allowed by ACL");
    // The table does not know which services exist: dispatch answers that.
    EXPECT_EQ(check(strict, "desk:ghost|haunt", HERE, "anything"),
              "service ghost / haunt / 1 grant(s)");
    // With the flag set, the application's own commands need a grant too.
    EXPECT_EQ(check(strict, "greet"), "application greet / 1 grant(s)");
    // greet is granted only to main, so under the strict table another window is refused.
    EXPECT_EQ(check(strict, "greet", HERE, "other"), "refuse: Command greet not allowed by ACL");
    EXPECT_EQ(check(strict, "wave"), "refuse: Command wave not allowed by ACL");
    // wave has no entry at all, yet the loose table lets it through with zero grants.
    EXPECT_EQ(check(loose, "wave"), "application wave / 0 grant(s)");
    // The streaming-channel command passes even there.
    EXPECT_EQ(check(strict, "desk:__channel__|fetch"), "service __channel__ / fetch / 0 grant(s)");
}

// Callers compare these strings exactly, so any change in wording breaks them.
TEST(CallCheck, AnswersAreWordForWord) {
    EXPECT_EQ(desk::answer_not_allowed("desk:log|write"),
              "Command desk:log|write not allowed by ACL");
    EXPECT_EQ(desk::answer_service_not_found("ghost"), "plugin ghost not found");
    EXPECT_EQ(desk::answer_operation_not_found("haunt"), "Command haunt not found");
    EXPECT_EQ(desk::answer_command_not_found("greet"), "Command greet not found");
}

// Refusals and passes alternate three times, and each answer stays the same.
TEST(CallCheck, ARefusalChangesNothing) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(check(host_authority(), "desk:log|write"),
                  "refuse: Command desk:log|write not allowed by ACL");
        EXPECT_EQ(check(host_authority(), "desk:window|close"),
                  "service window / close / 1 grant(s)");
    }
    // The count of allowed keys is unchanged after all those refusals.
    EXPECT_EQ(host_authority().allowed().size(), 98u);
}

} // namespace
