// The service's decision at start-up and its exit, over a scripted operating system: which
// objects it makes, what a later launch sends, and the order in which it lets go.
#include "platform/core/app/testing/headless_host.hpp"
#include "platform/core/single_instance/instance_names.hpp"
#include "platform/core/single_instance/single_instance_service.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace desk::single_instance;
using namespace std::string_literals;
using desk::testing::HeadlessHost;
using desk::testing::HeadlessOptions;

// Records every request of the service, and every release, in one journal.
struct Script {
    ClaimState claim = ClaimState::Created;
    bool receiver_found = false;
    // Applies to every claim: `Failed` hands back no guard object; `Created` and `AlreadyExists`
    // both hand back one named "guard".
    bool listen_fails = false;
    // Requests are logged as "claim …", "find …" or "listen …" when made, and releases as "release
    // <name>" when a `Recorded` is destroyed, so the tests can compare the exact order of both.
    std::vector<std::string> journal;
    // Stays empty unless `ScriptedReceiver::send` ran, which is how the unguarded test tells that
    // nothing was forwarded.
    std::string sent;
    std::chrono::milliseconds limit{};
    // The callback handed to `listen`, kept so a test can play a later launch by calling it from
    // another thread.
    LaunchSink sink;
};

// The only sign of a held object's end is its destructor's journal entry, so release order shows
// up beside the requests.
class Recorded final : public Held {
  public:
    Recorded(Script& script, std::string name) : script_(script), name_(std::move(name)) {}
    ~Recorded() override { script_.journal.push_back("release " + name_); }

  private:
    Script& script_;
    std::string name_;
};

class ScriptedReceiver final : public Receiver {
  public:
    explicit ScriptedReceiver(Script& script) : script_(script) {}
    std::expected<ResultWord, std::string> send(std::string_view frame,
                                                std::chrono::milliseconds limit) override {
        // Frame and limit are recorded before the scripted failure, so the test can check what was
        // sent even though no answer comes back.
        script_.sent = std::string(frame);
        script_.limit = limit;
        return std::unexpected("timed out"s); // the launch ends the same way whatever happens
    }

  private:
    Script& script_;
};

class ScriptedSystem final : public InstanceSystem {
  public:
    explicit ScriptedSystem(Script& script) : script_(script) {}
    // With `AlreadyExists` a guard is still returned, so the service must tell a running instance
    // apart by `find`, not by the missing guard.
    Claim claim(const std::string& name) override {
        script_.journal.push_back("claim " + name);
        if (script_.claim == ClaimState::Failed)
            return Claim{ClaimState::Failed, nullptr, "scripted failure"};
        return Claim{script_.claim, std::make_unique<Recorded>(script_, "guard"), {}};
    }
    std::unique_ptr<Receiver> find(const std::string& window_class,
                                   const std::string& title) override {
        script_.journal.push_back("find " + window_class + " " + title);
        // A null receiver means no window answers, which the service takes as a guard left with
        // nobody listening.
        return script_.receiver_found ? std::make_unique<ScriptedReceiver>(script_) : nullptr;
    }
    std::expected<std::unique_ptr<Held>, std::string>
    listen(const std::string& window_class, const std::string& title, LaunchSink sink) override {
        script_.journal.push_back("listen " + window_class + " " + title);
        // On failure the sink is not stored, so `script.sink` stays empty.
        if (script_.listen_fails)
            return std::unexpected("no room"s);
        // Stored before the receiver holder is returned, so a test can call it as soon as setup
        // ends.
        script_.sink = std::move(sink);
        return std::make_unique<Recorded>(script_, "receiver");
    }
    // The space in the path, joined with the arguments below, gives the payload "/work
    // dir|prog|--minimized" that the forwarding test expects.
    std::string current_directory() override { return "/work dir"; }
    std::vector<std::string> arguments() override { return {"prog", "--minimized"}; }

  private:
    Script& script_;
};

// One call of the service's callback, with whether it ran on the host's main thread.
struct Received {
    std::vector<std::string> arguments;
    std::string directory;
    bool on_main_thread = false;
};

// A headless application with the service as its only service, its callback recording calls.
struct Host {
    // The lambda captures `this` and writes to `received` through it, so a `Host` has to stay at
    // the address it was built at.
    explicit Host(Script& script) {
        HeadlessOptions options;
        options.identifier = "com.example.app";
        auto owned = std::make_unique<
            SingleInstanceService>(std::make_shared<ScriptedSystem>(script), [this](const desk::
                                                                                        HostHandle&
                                                                                            app,
                                                                                    std::vector<
                                                                                        std::string>
                                                                                        arguments,
                                                                                    std::string
                                                                                        directory) {
            received.push_back({std::move(arguments), std::move(directory), app.is_main_thread()});
        });
        // The raw pointer is taken before ownership moves into `options`; once moved, `owned` is
        // empty.
        service = owned.get();
        options.services.push_back(std::move(owned));
        // The host is built last, once the service list is complete; the `optional` allows
        // building it inside the constructor body.
        host.emplace(std::move(options));
    }
    std::expected<desk::SetupFlow, std::string> setup() { return service->setup(host->handle()); }

    std::vector<Received> received;
    SingleInstanceService* service = nullptr;
    std::optional<HeadlessHost> host;
};

// Each name is the identifier with "-sim", "-sic" or "-siw" appended, as the expected strings
// show.
TEST(InstanceNames, AreTheIdentifierWithTheirSuffixes) {
    const auto names = names_for("com.vantorel.dudivu");
    EXPECT_EQ(names.mutex, "com.vantorel.dudivu-sim");
    EXPECT_EQ(names.window_class, "com.vantorel.dudivu-sic");
    EXPECT_EQ(names.window_title, "com.vantorel.dudivu-siw");
}

TEST(SingleInstanceSetup, FirstInstanceHoldsTheGuardAndListens) {
    // A failed claim still yields the first role and a listener, so a failing guard does not stop
    // the application.
    for (auto claim : {ClaimState::Created, ClaimState::Failed}) {
        Script script;
        script.claim = claim;
        Host host(script);
        EXPECT_EQ(host.setup(), desk::SetupFlow::Continue);
        EXPECT_EQ(host.service->role(), Role::First);
        EXPECT_EQ(script.journal,
                  (std::vector<std::string>{"claim com.example.app-sim",
                                            "listen com.example.app-sic com.example.app-siw"}));
        // A non-empty sink shows `listen` was reached and handed the callback over.
        EXPECT_TRUE(script.sink);
    }
}

// The receiver always answers "timed out", yet setup still ends the process, so the outcome of
// sending does not change the role.
TEST(SingleInstanceSetup, LaterLaunchForwardsDirectoryAndArgumentsAndEndsTheBuild) {
    Script script;
    script.claim = ClaimState::AlreadyExists;
    script.receiver_found = true;
    Host host(script);
    EXPECT_EQ(host.setup(), desk::SetupFlow::EndProcess);
    EXPECT_EQ(host.service->role(), Role::Forwarded);
    // The payload is the working directory and then each argument, joined by '|', with a trailing
    // NUL that the `s` literal keeps.
    EXPECT_EQ(script.sent, encode_frame(0x606, "/work dir|prog|--minimized\0"s));
    EXPECT_EQ(script.limit, std::chrono::milliseconds(10'000));
    // A forwarding launch never opens a receiver of its own.
    EXPECT_EQ(std::count(script.journal.begin(), script.journal.end(),
                         "listen com.example.app-sic com.example.app-siw"),
              0);
}

// Here the claim reports an existing guard but `find` returns null, so the service continues
// without forwarding.
TEST(SingleInstanceSetup, GuardHeldButNobodyListeningRunsUnguarded) {
    Script script;
    script.claim = ClaimState::AlreadyExists;
    Host host(script);
    EXPECT_EQ(host.setup(), desk::SetupFlow::Continue);
    EXPECT_EQ(host.service->role(), Role::Unguarded);
    // The journal has no release entry, so the guard from `claim` is still held when setup
    // returns.
    EXPECT_EQ(script.journal,
              (std::vector<std::string>{"claim com.example.app-sim",
                                        "find com.example.app-sic com.example.app-siw"}));
    EXPECT_TRUE(script.sent.empty());
}

// A `listen` error is dropped: setup continues and the role stays `First`.
TEST(SingleInstanceSetup, ReceiverThatCannotBeMadeGoesUnnoticed) {
    Script script;
    script.listen_fails = true;
    Host host(script);
    EXPECT_EQ(host.setup(), desk::SetupFlow::Continue);
    EXPECT_EQ(host.service->role(), Role::First);
}

TEST(SingleInstanceExit, StopsReceivingBeforeLettingGoOfTheGuard) {
    Script script;
    Host host(script);
    ASSERT_TRUE(host.setup());
    // Clearing the journal leaves only what the exit does.
    script.journal.clear();
    host.host->deliver_exit(0);
    // The receiver goes first, so no later launch can be taken in after the guard is gone.
    EXPECT_EQ(script.journal, (std::vector<std::string>{"release receiver", "release guard"}));
}

TEST(SecondLaunchDelivery, RunsTheCallbackOnTheMainThreadAndWaitsForIt) {
    Script script;
    Host host(script);
    ASSERT_TRUE(host.setup());

    // The sink is called off the main thread, as a later launch's message would arrive.
    auto delivered = std::async(std::launch::async, [&] {
        return script.sink(SecondLaunch{"/elsewhere", {"prog", "a"}});
    });
    // The delivery waits for the main thread's turn, as a sender waits for a window's answer.
    EXPECT_EQ(delivered.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Each pass runs the host's queued work until the waiting sink returns.
    while (delivered.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        host.host->run_pending();
    // `true` reports that the callback ran.
    EXPECT_TRUE(delivered.get());
    ASSERT_EQ(host.received.size(), 1u);
    EXPECT_EQ(host.received[0].arguments, (std::vector<std::string>{"prog", "a"}));
    EXPECT_EQ(host.received[0].directory, "/elsewhere");
    EXPECT_TRUE(host.received[0].on_main_thread);
}

TEST(SecondLaunchDelivery, ExitReleasesAWaitingDeliveryAndTakesNoMore) {
    Script script;
    Host host(script);
    ASSERT_TRUE(host.setup());
    // A copy of the callback used both from the other thread and after exit.
    auto sink = script.sink;

    // Queued for the main thread, which reaches the exit first.
    auto waiting = std::async(std::launch::async, [&] { return sink(SecondLaunch{"/a", {}}); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // The exit comes while the delivery is still queued and not yet run.
    host.host->deliver_exit(0);
    // The waiting caller is let go with `false` instead of staying blocked.
    EXPECT_FALSE(waiting.get());
    // Running the queue after exit must not run the dropped delivery.
    host.host->run_pending();
    // After exit the sink refuses at once, without queuing.
    EXPECT_FALSE(sink(SecondLaunch{"/b", {}}));
    EXPECT_TRUE(host.received.empty());
}

} // namespace
