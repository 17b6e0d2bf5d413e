// The service over the Linux objects, as instances of one application meet in one session
// directory: the first receives on its main thread, a later launch forwards and ends its
// build, a launch that finds the guard but no receiver runs unguarded and says so, and once
// the first has reached its exit the next launch is a first instance again; every launch on one
// display meets one instance, and two displays of one user each run their own.
#include "platform/core/app/testing/headless_host.hpp"
#include "platform/core/single_instance/single_instance_service.hpp"
#include "platform/linux/single_instance/file_mutex.hpp"
#include "platform/linux/single_instance/linux_instance_system.hpp"
#include "platform/linux/single_instance/session_directory.hpp"
#include "tests/single_instance/support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <future>
#include <sys/stat.h>

namespace {

using namespace desk::single_instance;
using single_instance_test::environment;
using single_instance_test::TempDir;

// The guard file is this name with "-sim", and the receiver's socket name is made from it with
// "-sic" and "-siw".
constexpr const char* IDENTIFIER = "com.example.si";

// One forwarded launch as the first instance's callback got it.
struct Received {
    std::vector<std::string> arguments;
    std::string directory;
    bool on_main_thread = false;
};

// One launch of the application, headless, with the service on a session directory.
class Instance {
  public:
    explicit Instance(const std::filesystem::path& directory)
        : Instance(std::vector{SessionPlace{directory, false, {}}}) {}
    // The callback captures this, so the Instance must stay where it was built; service_ stays
    // valid only while the host owns the service.
    explicit Instance(std::vector<SessionPlace> places) {
        desk::testing::HeadlessOptions options;
        options.identifier = IDENTIFIER;
        auto service = std::make_unique<SingleInstanceService>(
            std::make_shared<LinuxInstanceSystem>(std::move(places)),
            [this](const desk::HostHandle& app, std::vector<std::string> arguments,
                   std::string working_directory) {
                received.push_back(
                    {std::move(arguments), std::move(working_directory), app.is_main_thread()});
            });
        service_ = service.get();
        options.services.push_back(std::move(service));
        // Built last, once options carries the service.
        host.emplace(std::move(options));
    }
    // Needs the host, so it is called only after the constructor has emplaced it.
    std::expected<desk::SetupFlow, std::string> setup() { return service_->setup(host->handle()); }
    Role role() const { return service_->role(); }

    std::vector<Received> received;
    std::optional<desk::testing::HeadlessHost> host;

  private:
    SingleInstanceService* service_ = nullptr;
};

// Where the first instance's receiving socket appears in a session directory.
std::filesystem::path socket_in(const std::filesystem::path& directory) {
    return directory / LinuxInstanceSystem::socket_name(std::string(IDENTIFIER) + "-sic",
                                                        std::string(IDENTIFIER) + "-siw");
}

// Sets `later` up on its own thread, as another process would, while `first` keeps its main
// loop turning; gives what the later set-up decided.
std::expected<desk::SetupFlow, std::string> launch_beside(Instance& first, Instance& later) {
    // The later set-up waits for the first to answer, which it does only from its main loop; the
    // test thread turns that loop every millisecond while set-up runs on another thread.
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
    // The first set-up makes the receiver in the session directory.
    EXPECT_TRUE(std::filesystem::exists(socket_in(dir.path())));

    Instance later(dir.path());
    EXPECT_EQ(launch_beside(first, later), desk::SetupFlow::EndProcess);
    EXPECT_EQ(later.role(), Role::Forwarded);

    ASSERT_EQ(first.received.size(), 1u);
    // Both instances live in this process, so the forwarded arguments and directory must be this
    // process's own.
    LinuxInstanceSystem here(dir.path());
    EXPECT_EQ(first.received[0].arguments, here.arguments());
    EXPECT_EQ(first.received[0].directory, here.current_directory());
    // The callback ran inside run_pending on the test thread, which the host counts as its main
    // thread.
    EXPECT_TRUE(first.received[0].on_main_thread);
}

TEST(SingleInstanceOnLinux, OneInstancePerDisplayWhateverStartedIt) {
    // Every launch shares the user's runtime directory, as they do under one systemd user. The
    // session's service manager passes on the display but no session name; a terminal passes
    // both.
    TempDir dir;
    const auto runtime = dir.path() / "run";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    // Each launch gets the same runtime folder and a runtime root inside the temporary directory;
    // a failed lookup is recorded and the runtime folder used instead.
    const auto launched = [&](std::map<std::string, std::string> variables) {
        variables["XDG_RUNTIME_DIR"] = runtime.string();
        variables[RUNTIME_ROOT_VARIABLE] = (dir.path() / "run-user").string();
        auto found = session_directory(environment(variables));
        EXPECT_TRUE(found) << found.error();
        return found.value_or(runtime);
    };

    Instance unit(launched({{"DISPLAY", ":0"}}));
    ASSERT_EQ(unit.setup(), desk::SetupFlow::Continue);
    EXPECT_EQ(unit.role(), Role::First);
    // ":0.0" with a session id meets the instance started with ":0" and no id.
    Instance terminal(launched({{"DISPLAY", ":0.0"}, {"XDG_SESSION_ID", "3"}}));
    EXPECT_EQ(launch_beside(unit, terminal), desk::SetupFlow::EndProcess);
    EXPECT_EQ(unit.received.size(), 1u);

    // Another graphical session of the same user, on a display of its own, runs its own.
    Instance other(launched({{"DISPLAY", ":1"}, {"XDG_SESSION_ID", "4"}}));
    ASSERT_EQ(other.setup(), desk::SetupFlow::Continue);
    EXPECT_EQ(other.role(), Role::First);
    Instance later(launched({{"DISPLAY", ":1"}}));
    EXPECT_EQ(launch_beside(other, later), desk::SetupFlow::EndProcess);
    // Both counts stay 1, so the ":1" launch reached other and not unit.
    EXPECT_EQ(unit.received.size(), 1u);
    EXPECT_EQ(other.received.size(), 1u);
}

TEST(SingleInstanceOnLinux, LongFoldersStillHandOver) {
    // Folders, host names and displays long enough that the socket's whole path would not fit
    // in a socket address.
    struct Case {
        const char* what;
        std::size_t runtime_length; // 0: no runtime directory, the cache fallback is used
        std::size_t cache_length;
        std::string host;
        std::string display;
    };
    const Case cases[] = {
        {"runtime folder of 70 bytes", 70, 10, "h", ":0"},
        {"runtime folder of 300 bytes", 300, 10, "h", ":0"},
        {"runtime folder, long display", 60, 10, "h", "a.very.long.host.example.org:12.0"},
        {"no display in a long runtime folder", 120, 10, "h", ""},
        {"cache folder of 29 bytes, session key", 0, 29, "h", ":2"},
        {"cache folder of 200 bytes", 0, 200, "h", ":0"},
        {"64-byte host name", 0, 10, std::string(64, 'n'), ":0"},
        {"host name with a slash", 0, 10, "a/b", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Appends components of at most 40 'd' characters until the path reaches length; a
        // temporary folder already longer gets none.
        const auto deep = [&](const char* top, std::size_t length) {
            auto path = dir.path() / top;
            while (path.string().size() < length)
                path /= std::string(std::min<std::size_t>(40, length - path.string().size()), 'd');
            return path;
        };
        std::map<std::string, std::string> variables{{"DISPLAY", c.display}};
        if (c.runtime_length > 0) {
            const auto runtime = deep("r", c.runtime_length);
            std::filesystem::create_directories(runtime);
            ::chmod(runtime.c_str(), 0700);
            variables["XDG_RUNTIME_DIR"] = runtime.string();
        }
        variables["XDG_CACHE_HOME"] = deep("c", c.cache_length).string();
        variables[RUNTIME_ROOT_VARIABLE] = (dir.path() / "run-user").string();
        // The host name is passed here, so a 64-byte name or one with a slash is built into the
        // directory.
        auto directory = session_directory(environment(variables), c.host);
        ASSERT_TRUE(directory) << directory.error();

        Instance first(*directory);
        testing::internal::CaptureStderr();
        ASSERT_EQ(first.setup(), desk::SetupFlow::Continue);
        // Long paths must be handled without any message.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(first.role(), Role::First);
        Instance later(*directory);
        EXPECT_EQ(launch_beside(first, later), desk::SetupFlow::EndProcess);
        EXPECT_EQ(first.received.size(), 1u);
    }
}

// The runtime root holds a folder named by the effective user id, the one both launches are
// expected to use whether the variable is set or not.
TEST(SingleInstanceOnLinux, ALaunchWithoutTheRuntimeVariableMeetsTheSessionsInstance) {
    // su, sudo and cron pass the display on but not $XDG_RUNTIME_DIR; the session's runtime
    // folder is the one the variable names.
    TempDir dir;
    const auto root = dir.path() / "run-user";
    const auto runtime = root / std::to_string(::geteuid());
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const auto launch = [&](bool with_variable) {
        std::map<std::string, std::string> variables{
            {"DISPLAY", ":0"},
            {"XDG_CACHE_HOME", (dir.path() / "cache").string()},
            {RUNTIME_ROOT_VARIABLE, root.string()}};
        if (with_variable)
            variables["XDG_RUNTIME_DIR"] = runtime.string();
        // Every place session_places finds, in its order, goes to the instance.
        return std::make_unique<Instance>(session_places(environment(variables)));
    };
    // Both orders: the launch with the variable first, then the one without, and the reverse.
    for (bool first_has_it : {true, false}) {
        SCOPED_TRACE(first_has_it ? "the session's launch came first" : "a cron job came first");
        auto first = launch(first_has_it);
        ASSERT_EQ(first->setup(), desk::SetupFlow::Continue);
        EXPECT_EQ(first->role(), Role::First);
        auto later = launch(!first_has_it);
        EXPECT_EQ(launch_beside(*first, *later), desk::SetupFlow::EndProcess);
        EXPECT_EQ(first->received.size(), 1u);
        // The cache folder never appears, so neither launch fell back to it.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "cache"));
    }
}

// What can keep the runtime folder from holding the session's objects, as root meets it too.
enum class Blocked { SessionFolder, Guard, Receiver };

// Puts an ordinary file or folder where a session object goes, or with on false, clears it.
void block(Blocked what, const std::filesystem::path& folder, bool on) {
    const auto guard = folder / (std::string(IDENTIFIER) + "-sim");
    switch (what) {
    case Blocked::SessionFolder:
        // The session folder and each alternative name, "~1" and on up to PRIVATE_FOLDER_TRIES -
        // 1, become plain files, so no session folder can be made.
        for (int n = 0; n < PRIVATE_FOLDER_TRIES; ++n) {
            const auto name = n == 0 ? folder.string() : folder.string() + "~" + std::to_string(n);
            std::filesystem::remove_all(name);
            if (on)
                std::ofstream(name) << "x";
        }
        break;
    case Blocked::Guard:
        // A folder stands where the guard file goes.
        std::filesystem::remove_all(guard);
        if (on)
            std::filesystem::create_directories(guard);
        break;
    case Blocked::Receiver:
        std::filesystem::remove(socket_in(folder));
        // A plain file stands where the socket goes.
        if (on)
            std::ofstream(socket_in(folder)) << "x";
        break;
    }
}

TEST(SingleInstanceOnLinux, ARuntimeFolderThatCannotHoldTheGuardGivesWayToTheCache) {
    struct Case {
        const char* what;
        Blocked blocked;
    };
    const Case cases[] = {
        {"the session's folder cannot be made", Blocked::SessionFolder},
        {"the guard cannot be made", Blocked::Guard},
        {"the receiver cannot be made", Blocked::Receiver},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto runtime = dir.path() / "run";
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        const auto places = session_places(
            environment({{"DISPLAY", ":0"},
                         {"XDG_RUNTIME_DIR", runtime.string()},
                         {"XDG_CACHE_HOME", (dir.path() / "cache").string()},
                         {RUNTIME_ROOT_VARIABLE, (dir.path() / "run-user").string()}}));
        // The runtime place first, then the cache.
        ASSERT_EQ(places.size(), 2u);
        const auto in_runtime = runtime / places[0].folders.back();
        if (c.blocked != Blocked::SessionFolder) {
            // The guard and receiver cases plant inside the session folder, so it has to exist
            // first.
            ASSERT_TRUE(open_place(places[0], Making::Make));
        }
        block(c.blocked, in_runtime, true);

        Instance first(places);
        testing::internal::CaptureStderr();
        ASSERT_EQ(first.setup(), desk::SetupFlow::Continue);
        // Falling back to the cache is silent.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // nothing lost, nothing to say
        EXPECT_EQ(first.role(), Role::First);
        // LookOnly creates nothing, so the folder exists only because the first instance made it.
        const auto in_cache = open_place(places[1], Making::LookOnly);
        ASSERT_TRUE(in_cache);
        EXPECT_TRUE(std::filesystem::exists(socket_in(*in_cache)));

        // Every launch facing the same folder meets the instance in the cache...
        Instance later(places);
        EXPECT_EQ(launch_beside(first, later), desk::SetupFlow::EndProcess);
        // ...and so does one for which the runtime folder can hold everything again.
        block(c.blocked, in_runtime, false);
        Instance after(places);
        EXPECT_EQ(launch_beside(first, after), desk::SetupFlow::EndProcess);
        EXPECT_EQ(first.received.size(), 2u);
    }
}

TEST(SingleInstanceOnLinux, AfterTheFirstExitsTheNextLaunchIsFirst) {
    TempDir dir;
    Instance first(dir.path());
    ASSERT_EQ(first.setup(), desk::SetupFlow::Continue);
    // The exit takes the socket away and, as next shows, the guard too, while the first Instance
    // still exists.
    first.host->deliver_exit(0);
    EXPECT_FALSE(std::filesystem::exists(socket_in(dir.path())));

    // The first instance is still alive (stopping its engine), yet holds nothing.
    Instance next(dir.path());
    EXPECT_EQ(next.setup(), desk::SetupFlow::Continue);
    EXPECT_EQ(next.role(), Role::First);
    // next did not forward anything to first.
    EXPECT_TRUE(first.received.empty());
}

TEST(SingleInstanceOnLinux, GuardHeldWithoutAReceiverRunsUnguarded) {
    TempDir dir;
    // Held here, with no socket beside it, so the launch finds a guard nobody answers for.
    auto held = claim_file_mutex(dir.path() / (std::string(IDENTIFIER) + "-sim"));
    ASSERT_EQ(held.state, ClaimState::Created);

    Instance launch(dir.path());
    EXPECT_EQ(launch.setup(), desk::SetupFlow::Continue);
    EXPECT_EQ(launch.role(), Role::Unguarded);
    // An unguarded launch makes no receiver of its own.
    EXPECT_FALSE(std::filesystem::exists(socket_in(dir.path())));
}

// Each launch has no session directory and no callback, so none meets another and both are first.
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

TEST(SingleInstanceOnLinux, ALaunchWithoutAWorkingGuardSaysSoOnce) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> prepare;
        bool has_directory;
        Role role;
        const char* said;
    };
    // Outside the cases so a prepare lambda can keep a claim; reset at the end of each case,
    // before its folder goes.
    std::optional<Claim> held;
    const Case cases[] = {
        {"the guard is held but nobody answers",
         [&](const std::filesystem::path& dir) {
             held = claim_file_mutex(dir / (std::string(IDENTIFIER) + "-sim"));
             // ASSERT in this void lambda leaves only the lambda; the test is marked failed and
             // the loop goes on.
             ASSERT_EQ(held->state, ClaimState::Created);
         },
         true, Role::Unguarded, "holds the single-instance guard but does not answer"},
        {"something else stands where the receiver goes",
         [](const std::filesystem::path& dir) { std::ofstream(socket_in(dir)) << "x"; }, true,
         Role::First, "later launches cannot reach this instance"},
        {"no session directory", [](const std::filesystem::path&) {}, false, Role::First,
         "runs without a single-instance guard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.prepare(dir.path());
        desk::testing::HeadlessOptions options;
        options.identifier = IDENTIFIER;
        auto service = std::make_unique<SingleInstanceService>(
            std::make_shared<LinuxInstanceSystem>(
                c.has_directory ? std::expected<std::filesystem::path, std::string>(dir.path())
                                : std::unexpected(std::string("no directory"))),
            nullptr);
        auto* raw = service.get();
        options.services.push_back(std::move(service));
        desk::testing::HeadlessHost host(std::move(options));

        testing::internal::CaptureStderr();
        EXPECT_EQ(raw->setup(host.handle()), desk::SetupFlow::Continue);
        const auto said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(raw->role(), c.role);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // The warning is one line, written once.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        held.reset();
    }
}

} // namespace
