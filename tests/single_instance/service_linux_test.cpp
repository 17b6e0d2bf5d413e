// The service over the Linux objects, as instances of one application meet in one session
// directory: the first receives on its main thread, a later launch forwards and ends its
// build, a launch that finds the guard but no receiver runs unguarded, and once the first
// has reached its exit the next launch is a first instance again; two log-on sessions of one
// user each run their own.
#include "platform/core/app/testing/headless_host.hpp"
#include "platform/core/single_instance/single_instance_service.hpp"
#include "platform/linux/single_instance/file_mutex.hpp"
#include "platform/linux/single_instance/linux_instance_system.hpp"
#include "platform/linux/single_instance/session_directory.hpp"
#include "tests/single_instance/support.hpp"

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>

namespace {

using namespace desk::single_instance;
using single_instance_test::environment;
using single_instance_test::TempDir;

constexpr const char* IDENTIFIER = "com.example.si";

struct Received {
    std::vector<std::string> arguments;
    std::string directory;
    bool on_main_thread = false;
};

// One launch of the application, headless, with the service on a session directory.
class Instance {
  public:
    explicit Instance(const std::filesystem::path& directory) {
        desk::testing::HeadlessOptions options;
        options.identifier = IDENTIFIER;
        auto service = std::make_unique<SingleInstanceService>(
            std::make_shared<LinuxInstanceSystem>(directory),
            [this](const desk::HostHandle& app, std::vector<std::string> arguments,
                   std::string working_directory) {
                received.push_back(
                    {std::move(arguments), std::move(working_directory), app.is_main_thread()});
            });
        service_ = service.get();
        options.services.push_back(std::move(service));
        host.emplace(std::move(options));
    }
    std::expected<desk::SetupFlow, std::string> setup() { return service_->setup(host->handle()); }
    Role role() const { return service_->role(); }

    std::vector<Received> received;
    std::optional<desk::testing::HeadlessHost> host;

  private:
    SingleInstanceService* service_ = nullptr;
};

std::filesystem::path socket_in(const std::filesystem::path& directory) {
    return directory / LinuxInstanceSystem::socket_name(std::string(IDENTIFIER) + "-sic",
                                                        std::string(IDENTIFIER) + "-siw");
}

// Sets `later` up on its own thread, as another process would, while `first` keeps its main
// loop turning; gives what the later set-up decided.
std::expected<desk::SetupFlow, std::string> launch_beside(Instance& first, Instance& later) {
    auto decided = std::async(std::launch::async, [&] { return later.setup(); });
    while (decided.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        first.host->run_pending();
    return decided.get();
}

TEST(SingleInstanceOnLinux, LaterLaunchHandsOverToTheFirstAndEnds) {
    TempDir dir;
    Instance first(dir.path());
    ASSERT_EQ(first.setup(), desk::SetupFlow::Continue);
    EXPECT_EQ(first.role(), Role::First);
    EXPECT_TRUE(std::filesystem::exists(socket_in(dir.path())));

    Instance later(dir.path());
    EXPECT_EQ(launch_beside(first, later), desk::SetupFlow::EndProcess);
    EXPECT_EQ(later.role(), Role::Forwarded);

    ASSERT_EQ(first.received.size(), 1u);
    LinuxInstanceSystem here(dir.path());
    EXPECT_EQ(first.received[0].arguments, here.arguments());
    EXPECT_EQ(first.received[0].directory, here.current_directory());
    EXPECT_TRUE(first.received[0].on_main_thread);
}

TEST(SingleInstanceOnLinux, EachSessionOfOneUserRunsItsOwnInstance) {
    // Both sessions share the user's runtime directory, as they do under one systemd user.
    TempDir dir;
    const auto runtime = dir.path() / "run";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    const auto in_session = [&](const char* session) {
        auto found = session_directory(
            environment({{"XDG_RUNTIME_DIR", runtime.string()}, {"XDG_SESSION_ID", session}}));
        EXPECT_TRUE(found) << found.error();
        return found.value_or(runtime);
    };

    Instance one(in_session("1"));
    ASSERT_EQ(one.setup(), desk::SetupFlow::Continue);
    EXPECT_EQ(one.role(), Role::First);
    Instance two(in_session("2"));
    ASSERT_EQ(two.setup(), desk::SetupFlow::Continue);
    EXPECT_EQ(two.role(), Role::First);

    // Within a session, a later launch hands over to that session's instance only.
    const std::pair<Instance*, const char*> sessions[] = {{&one, "1"}, {&two, "2"}};
    for (auto [running, session] : sessions) {
        Instance later(in_session(session));
        EXPECT_EQ(launch_beside(*running, later), desk::SetupFlow::EndProcess);
        EXPECT_EQ(later.role(), Role::Forwarded);
    }
    EXPECT_EQ(one.received.size(), 1u);
    EXPECT_EQ(two.received.size(), 1u);
}

TEST(SingleInstanceOnLinux, AfterTheFirstExitsTheNextLaunchIsFirst) {
    TempDir dir;
    Instance first(dir.path());
    ASSERT_EQ(first.setup(), desk::SetupFlow::Continue);
    first.host->deliver_exit(0);
    EXPECT_FALSE(std::filesystem::exists(socket_in(dir.path())));

    // The first instance is still alive (stopping its engine), yet holds nothing.
    Instance next(dir.path());
    EXPECT_EQ(next.setup(), desk::SetupFlow::Continue);
    EXPECT_EQ(next.role(), Role::First);
    EXPECT_TRUE(first.received.empty());
}

TEST(SingleInstanceOnLinux, GuardHeldWithoutAReceiverRunsUnguarded) {
    TempDir dir;
    auto held = claim_file_mutex(dir.path() / (std::string(IDENTIFIER) + "-sim"));
    ASSERT_EQ(held.state, ClaimState::Created);

    Instance launch(dir.path());
    EXPECT_EQ(launch.setup(), desk::SetupFlow::Continue);
    EXPECT_EQ(launch.role(), Role::Unguarded);
    EXPECT_FALSE(std::filesystem::exists(socket_in(dir.path())));
}

TEST(SingleInstanceOnLinux, WithoutASessionDirectoryEveryLaunchRunsAsFirst) {
    for (int launch = 0; launch < 2; ++launch) {
        desk::testing::HeadlessOptions options;
        options.identifier = IDENTIFIER;
        auto service = std::make_unique<SingleInstanceService>(
            std::make_shared<LinuxInstanceSystem>(std::unexpected(std::string("no directory"))),
            nullptr);
        auto* raw = service.get();
        options.services.push_back(std::move(service));
        desk::testing::HeadlessHost host(std::move(options));
        EXPECT_EQ(raw->setup(host.handle()), desk::SetupFlow::Continue);
        EXPECT_EQ(raw->role(), Role::First);
    }
}

} // namespace
