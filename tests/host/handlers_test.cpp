// The host's handlers as tables: what each tray event, menu choice and window event does to
// the window "main" and to the application's exit, and the "--minimized" scan.
#include "platform/core/app/testing/headless_host.hpp"
#include "src/lib.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using desk::ButtonState;
using desk::MouseButton;
using desk::TrayEvent;
using Calls = std::vector<std::string>;

// The calls the fake window records when a handler brings "main" forward, in this order. Tests
// compare the whole recorded list, so a missing, repeated or reordered step fails them.
const Calls BRING_FORWARD = {"show", "unminimize", "set_focus"};

// The scan compares every element byte for byte, the program path at index 0 included. Case
// changes, a value suffix, a missing or extra dash, surrounding spaces and the 13-byte string with
// an embedded NUL and trailing "x" do not match. An element that is not valid text is passed over
// without ending the scan, and an empty list gives false.
TEST(DemarreMinimise, MatchesOnlyTheExactArgumentAnywhereIncludingTheProgramPath) {
    struct Case {
        std::vector<std::string> arguments;
        bool minimised;
    };
    const Case cases[] = {
        {{"/usr/bin/vantorel-dudivu"}, false},
        {{"/usr/bin/vantorel-dudivu", "--minimized"}, true},
        {{"/usr/bin/vantorel-dudivu", "--minimized", "other"}, true},
        {{"/usr/bin/vantorel-dudivu", "other", "--minimized"}, true},
        {{"/usr/bin/vantorel-dudivu", "--minimized", "--minimized"}, true},
        {{"--minimized"}, true}, // the program path itself counts
        {{"p", "--Minimized"}, false},
        {{"p", "--MINIMIZED"}, false},
        {{"p", "--minimized=true"}, false},
        {{"p", "-minimized"}, false},
        {{"p", "/minimized"}, false},
        {{"p", "--minimized "}, false},
        {{"p", " --minimized"}, false},
        {{"p", "--minimize"}, false},
        {{"p", std::string("--minimized\0x", 13)}, false},
        {{"p", "\xff--minimized"}, false}, // not valid text: never a match, the scan goes on
        {{"p", "\xff", "--minimized"}, true},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vd::demarre_minimise(c.arguments), c.minimised)
            << ::testing::PrintToString(c.arguments);
}

// Only checks that the first element is the running test program's path, by looking for "host" in
// it.
TEST(ArgumentsDuProcessus, StartWithTheProgramPath) {
    auto arguments = vd::arguments_du_processus();
    ASSERT_FALSE(arguments.empty());
    EXPECT_NE(arguments.front().find("host"), std::string::npos);
}

// Only a Click with the Left button brings "main" forward, at Pressed and at Released alike, so a
// full press-and-release does it twice. Each case gets a fresh host so recorded calls never carry
// over, and no tray event ever requests an exit.
TEST(SurClicIcone, OnlyLeftClicksBringTheWindowForwardAtPressAndRelease) {
    struct Case {
        TrayEvent::Kind kind;
        MouseButton button;
        ButtonState state;
        bool brings_forward;
    };
    const Case cases[] = {
        {TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Pressed, true},
        {TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Released, true},
        {TrayEvent::Kind::Click, MouseButton::Right, ButtonState::Pressed, false},
        {TrayEvent::Kind::Click, MouseButton::Right, ButtonState::Released, false},
        {TrayEvent::Kind::Click, MouseButton::Middle, ButtonState::Pressed, false},
        {TrayEvent::Kind::Click, MouseButton::Middle, ButtonState::Released, false},
        {TrayEvent::Kind::DoubleClick, MouseButton::Left, ButtonState::Released, false},
        {TrayEvent::Kind::DoubleClick, MouseButton::Right, ButtonState::Released, false},
        {TrayEvent::Kind::DoubleClick, MouseButton::Middle, ButtonState::Released, false},
        {TrayEvent::Kind::Enter, MouseButton::Left, ButtonState::Released, false},
        {TrayEvent::Kind::Move, MouseButton::Left, ButtonState::Released, false},
        {TrayEvent::Kind::Leave, MouseButton::Left, ButtonState::Released, false},
    };
    for (const auto& c : cases) {
        desk::testing::HeadlessHost host;
        TrayEvent event;
        event.kind = c.kind;
        event.button = c.button;
        event.button_state = c.state;
        vd::sur_clic_icone(host.handle(), event);
        host.run_pending();
        EXPECT_EQ(host.window("main")->calls(), c.brings_forward ? BRING_FORWARD : Calls{})
            << static_cast<int>(c.kind) << " " << static_cast<int>(c.button);
        EXPECT_EQ(host.exit_requested(), std::nullopt);
    }
}

// Menu ids are matched exactly and case-sensitively. "quitter" requests exit code 0 and leaves the
// window alone. "afficher" brings the window forward without requesting an exit. A capitalised id,
// a trailing space, an empty id or any other id does nothing at all.
TEST(SurClicMenu, QuitterAsksForExitZeroAfficherBringsTheWindowOtherIdsDoNothing) {
    struct Case {
        std::string id;
        Calls window;
        std::optional<int> exit;
    };
    const Case cases[] = {
        {"quitter", {}, 0},
        {"afficher", BRING_FORWARD, std::nullopt},
        {"Quitter", {}, std::nullopt},
        {"Afficher", {}, std::nullopt},
        {"quitter ", {}, std::nullopt},
        {"", {}, std::nullopt},
        {"autre", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        desk::testing::HeadlessHost host;
        vd::sur_clic_menu(host.handle(), {c.id, nullptr});
        host.run_pending();
        EXPECT_EQ(host.window("main")->calls(), c.window) << c.id;
        EXPECT_EQ(host.exit_requested(), c.exit) << c.id;
    }
}

// Whichever steps are set to fail, all three steps are still attempted in order, so the recorded
// list is always the full sequence. On a host whose only window is "other", the handler finds no
// "main" and calls nothing on any window.
TEST(AfficherFenetre, RunsEveryStepWhateverFailsAndNothingWithoutAWindow) {
    for (const std::set<std::string>& failing :
         {std::set<std::string>{}, {"show"}, {"unminimize"}, {"show", "unminimize", "set_focus"}}) {
        desk::testing::HeadlessHost host;
        host.window("main")->fail(failing);
        vd::afficher_fenetre(host.handle());
        EXPECT_EQ(host.window("main")->calls(), BRING_FORWARD);
    }
    desk::testing::HeadlessOptions none;
    none.windows = {"other"};
    desk::testing::HeadlessHost host(std::move(none));
    vd::afficher_fenetre(host.handle());
    EXPECT_EQ(host.window("other")->calls(), Calls{});
}

// Checks the window's resulting state rather than its recorded calls: after show and minimize, one
// call leaves it visible, restored and focused.
TEST(AfficherFenetre, RestoresAMinimisedWindowAndFocusesIt) {
    desk::testing::HeadlessHost host;
    auto* window = host.window("main");
    ASSERT_TRUE(window->show());
    ASSERT_TRUE(window->minimize());
    vd::afficher_fenetre(host.handle());
    EXPECT_TRUE(window->visible());
    EXPECT_FALSE(window->minimized());
    EXPECT_TRUE(window->focused());
}

// With the handler registered, close() returns true yet the window is neither destroyed nor
// dropped from the handle. It stays visible only when hide fails, so the refusal never depends on
// hiding succeeding.
TEST(SurEvenementFenetre, ACloseRequestHidesTheWindowAndIsRefusedEvenWhenHidingFails) {
    for (bool hide_fails : {false, true}) {
        desk::testing::HeadlessOptions options;
        options.window_handlers.push_back(vd::sur_evenement_fenetre);
        desk::testing::HeadlessHost host(std::move(options));
        auto* window = host.window("main");
        ASSERT_TRUE(window->show());
        if (hide_fails)
            window->fail({"hide"});
        ASSERT_TRUE(window->close());
        EXPECT_FALSE(window->destroyed());
        EXPECT_EQ(window->visible(), hide_fails);
        EXPECT_NE(host.handle().window("main"), nullptr);
    }
}

// The handler is called directly with the "main" window for six other kinds of event,
// WindowDestroyed among them. None of them records a call.
TEST(SurEvenementFenetre, OtherWindowEventsChangeNothing) {
    const desk::WindowEvent others[] = {desk::WindowFocused{true},  desk::WindowMoved{},
                                        desk::WindowResized{},      desk::WindowScaleChanged{},
                                        desk::WindowThemeChanged{}, desk::WindowDestroyed{}};
    for (const auto& event : others) {
        desk::testing::HeadlessHost host;
        vd::sur_evenement_fenetre(host.handle().window("main"), event);
        EXPECT_EQ(host.window("main")->calls(), Calls{});
    }
}

// The second instance's "--minimized" argument and its working directory are ignored: the window
// is brought forward regardless.
TEST(SurSecondeInstance, BringsTheWindowForwardWhateverTheArguments) {
    desk::testing::HeadlessHost host;
    vd::sur_seconde_instance(host.handle(), {"p", "--minimized"}, "/tmp");
    EXPECT_EQ(host.window("main")->calls(), BRING_FORWARD);
}

} // namespace
