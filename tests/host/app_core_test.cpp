// The application's own rules, on a headless host: the state registry, exit requests and the
// exit sequence, close requests, and the order in which tray and menu events reach handlers.
#include "platform/core/app/testing/headless_host.hpp"
#include "platform/core/app/tray.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using desk::testing::HeadlessHost;
using desk::testing::HeadlessOptions;

// Writes every event it sees into a shared journal, tagged with its name.
class JournalService final : public desk::Service {
  public:
    // The journal is held by reference, so the vector handed in must outlive the service and every
    // host that owns it.
    JournalService(std::string name, std::vector<std::string>& journal)
        : name_(std::move(name)), journal_(journal) {}
    std::string_view identifier() const override { return {}; }
    void on_event(const desk::HostHandle&, const desk::RunEvent& event) override {
        journal_.push_back(name_ + ":" + describe(event));
    }
    // Looked up by the event's variant index, so this list must keep the order of RunEvent's
    // alternatives; an ExitEvent, for example, is logged as "exit".
    static std::string describe(const desk::RunEvent& event) {
        static const char* names[] = {"ready", "exit-requested", "exit", "window", "tray", "menu"};
        return names[event.index()];
    }

  private:
    std::string name_;
    std::vector<std::string>& journal_;
};

// The two services are added before the callback, and the tests expect entries in that order:
// "first", then "second", then "callback". The callback captures the journal by reference, so the
// journal must outlive the host built from these options.
HeadlessOptions journalled(std::vector<std::string>& journal) {
    HeadlessOptions options;
    options.services.push_back(std::make_unique<JournalService>("first", journal));
    options.services.push_back(std::make_unique<JournalService>("second", journal));
    options.callback = [&journal](const desk::HostHandle&, const desk::RunEvent& event) {
        journal.push_back("callback:" + JournalService::describe(event));
    };
    return options;
}

// ASSERT_TRUE in a void helper returns only from this helper, not from the calling test. Later
// checks of host.trays() still find the icon after `built` goes out of scope here.
void add_tray(HeadlessHost& host, desk::TrayHandler on_tray = {}, desk::MenuHandler on_menu = {}) {
    desk::TrayIconBuilder builder;
    builder.on_tray_icon_event(std::move(on_tray)).on_menu_event(std::move(on_menu));
    auto built = std::move(builder).build(host.handle());
    ASSERT_TRUE(built) << built.error();
}

// manage() returns true only for the first value of a type. A later value of that type is refused
// and leaves the stored value and its address as they were.
TEST(StateRegistry, KeepsTheFirstValueOfEachTypeAndHandsOutStablePointers) {
    desk::StateRegistry registry;
    EXPECT_EQ(registry.try_get<int>(), nullptr);
    EXPECT_TRUE(registry.manage(1));
    int* first = registry.try_get<int>();
    EXPECT_FALSE(registry.manage(2));
    EXPECT_TRUE(registry.manage(std::string("text")));
    ASSERT_EQ(registry.try_get<int>(), first);
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(*registry.try_get<std::string>(), "text");
}

// Eight threads race to register an int, and exactly one manage() call may succeed.
TEST(StateRegistry, OneOfManyThreadsRegisteringTheSameTypeWins) {
    desk::StateRegistry registry;
    std::atomic<int> taken = 0;
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { taken += registry.manage(i) ? 1 : 0; });
    // Clearing the vector destroys each jthread, which joins it, so all increments have finished
    // before `taken` is read.
    threads.clear();
    EXPECT_EQ(taken, 1);
    EXPECT_NE(registry.try_get<int>(), nullptr);
}

// request_exit only queues the request. Nothing is journalled and no exit code is visible until
// run_pending drains the queue, and then the request reaches services before the callback.
TEST(ExitRequest, IsHandledAtTheLoopsNextTurnNotDuringTheCall) {
    std::vector<std::string> journal;
    HeadlessHost host(journalled(journal));
    host.handle().request_exit(3);
    EXPECT_EQ(host.exit_requested(), std::nullopt);
    EXPECT_TRUE(journal.empty());
    host.run_pending();
    EXPECT_EQ(host.exit_requested(), 3);
    EXPECT_EQ(journal, (std::vector<std::string>{"first:exit-requested", "second:exit-requested",
                                                 "callback:exit-requested"}));
}

// A quit message from the platform counts as an exit request with code 0.
TEST(ExitRequest, TheQuitMessageEndsTheLoopWithCodeZero) {
    std::vector<std::string> journal;
    HeadlessHost host(journalled(journal));
    host.quit_message();
    EXPECT_EQ(host.exit_requested(), 0);
}

TEST(ExitEvent, ReachesServicesThenTheCallbackBeforeTraysAndWindowsGo) {
    std::vector<std::string> journal;
    auto options = journalled(journal);
    // The callback is built before the host exists, so it reaches the host through this pointer.
    // The pointer is set right after construction and is read only when deliver_exit runs.
    HeadlessHost* self = nullptr;
    options.callback = [&](const desk::HostHandle& app, const desk::RunEvent& event) {
        journal.push_back("callback:" + JournalService::describe(event));
        if (std::holds_alternative<desk::ExitEvent>(event)) {
            // What the callback finds is still as the user saw it.
            journal.push_back(self->trays().size() == 1 ? "tray present" : "tray gone");
            journal.push_back(*app.window("main")->is_visible() ? "window shown" : "hidden");
        }
    };
    HeadlessHost host(std::move(options));
    self = &host;
    add_tray(host);
    ASSERT_TRUE(host.window("main")->show());

    // After the callback returns, the host removes the tray and hides the window. The checks below
    // see the tray moved to removed_trays() and the window no longer visible.
    host.deliver_exit(0);

    EXPECT_EQ(journal, (std::vector<std::string>{"first:exit", "second:exit", "callback:exit",
                                                 "tray present", "window shown"}));
    EXPECT_TRUE(host.trays().empty());
    EXPECT_EQ(host.removed_trays().size(), 1u);
    EXPECT_FALSE(host.window("main")->visible());
}

TEST(CloseRequest, ARefusedCloseKeepsTheWindowAndAnUnrefusedOneDestroysIt) {
    // Both outcomes run on fresh hosts. `seen` records each event as "label:index": a refused
    // close logs only index 0, the CloseRequest, while an unrefused close also logs a second event
    // at index 1.
    for (bool refuse : {true, false}) {
        HeadlessOptions options;
        std::vector<std::string> seen;
        options.window_handlers.push_back(
            [&](const std::shared_ptr<desk::Window>& window, const desk::WindowEvent& event) {
                seen.push_back(window->label() + ":" + std::to_string(event.index()));
                if (auto* close = std::get_if<desk::CloseRequest>(&event); close && refuse)
                    close->prevent_close();
            });
        HeadlessHost host(std::move(options));
        auto* window = host.window("main");
        // Held here so the window can still be asked whether it was destroyed.
        const std::shared_ptr<desk::Window> held = host.handle().window("main");
        // close() reports success even when a handler refuses. Whether the window is gone shows
        // only in destroyed() and in the handle's lookup.
        ASSERT_TRUE(window->close());
        EXPECT_EQ(window->destroyed(), !refuse);
        EXPECT_EQ(host.handle().window("main") != nullptr, refuse);
        const std::vector<std::string> expected =
            refuse ? std::vector<std::string>{"main:0"}
                   : std::vector<std::string>{"main:0", "main:1"};
        EXPECT_EQ(seen, expected);
    }
}

// The icon's own handler runs before services and the callback, for tray clicks and menu choices
// alike.
TEST(TrayEvents, GoToTheIconsHandlerThenToServicesAndTheCallback) {
    std::vector<std::string> journal;
    HeadlessHost host(journalled(journal));
    add_tray(
        host, [&](const desk::HostHandle&, const desk::TrayEvent&) { journal.push_back("icon"); },
        [&](const desk::HostHandle&, const desk::MenuChoice& choice) {
            journal.push_back("menu " + choice.id);
        });
    host.click_tray({});
    host.choose_menu("quitter");
    EXPECT_EQ(journal, (std::vector<std::string>{"icon", "first:tray", "second:tray",
                                                 "callback:tray", "menu quitter", "first:menu",
                                                 "second:menu", "callback:menu"}));
}

TEST(TrayIconBuilder, RefusesToBuildAwayFromTheMainThread) {
    HeadlessHost host;
    std::expected<desk::TrayIcon, std::string> built = std::unexpected(std::string());
    // The build is attempted on a second thread, and join() makes its result visible before the
    // checks. The host must record no tray.
    std::thread([&] {
        desk::TrayIconBuilder builder;
        built = std::move(builder).build(host.handle());
    }).join();
    EXPECT_FALSE(built);
    EXPECT_TRUE(host.trays().empty());
}

// Locations follow the base directory rules. The local directory is XDG_DATA_HOME, or
// HOME/.local/share if that is unset; the roaming directory is XDG_CONFIG_HOME, or HOME/.config.
// The app id is appended to both. For example, HOME=/home/u with no XDG values gives
// /home/u/.local/share/app.id.
TEST(Paths, FollowTheBaseDirectoryRules) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string local, roaming; // "" when unresolved
    };
    const Case cases[] = {
        {{{"HOME", "/home/u"}}, "/home/u/.local/share/app.id", "/home/u/.config/app.id"},
        {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"}},
         "/d/app.id",
         "/c/app.id"},
        // A relative or empty value is ignored, as the rules ask.
        {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}, {"XDG_CONFIG_HOME", ""}},
         "/home/u/.local/share/app.id",
         "/home/u/.config/app.id"},
        {{}, "", ""},
        {{{"HOME", "relative"}}, "", ""},
    };
    for (const auto& c : cases) {
        // The environment is looked up through this lambda over the case's map, so the process's
        // real variables never affect the result.
        desk::Paths paths("app.id", [&](std::string_view name) -> std::optional<std::string> {
            auto found = c.environment.find(std::string(name));
            if (found == c.environment.end())
                return std::nullopt;
            return found->second;
        });
        auto local = paths.app_local_data_dir();
        auto roaming = paths.app_data_dir();
        // An unresolved directory is compared as "", the case's marker for "none".
        EXPECT_EQ(local ? local->string() : "", c.local);
        EXPECT_EQ(roaming ? roaming->string() : "", c.roaming);
        // The log directory is derived from the local data directory, as its "/logs" child, so it
        // is checked only when that directory resolved.
        if (local) {
            EXPECT_EQ(paths.app_log_dir()->string(), c.local + "/logs");
        }
    }
}

} // namespace
