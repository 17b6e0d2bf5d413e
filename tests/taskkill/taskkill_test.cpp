// taskkill on a real process family: the fixture engine with two children and two grandchildren.
#include "platform/core/process/child_processes.hpp"
#include "platform/core/runtime/async_runtime.hpp"
#include "tests/fixtures/support.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

namespace {

// Each test gets its own two-thread runtime and child-process manager, and TearDown sends SIGKILL
// to every pid recorded in `family`, so the engine and its descendants are ended even when an
// assertion stops the test early.
class TaskkillTest : public ::testing::Test {
  protected:
    // Starts the family and gives its pids, the engine's first.
    std::vector<pid_t> start_family() {
        // A failed spawn is thrown rather than returned, so the test errors out instead of running
        // on with no engine pid.
        auto spawned = processes->spawn(desk::ChildCommand(fixture::engine("famille")));
        if (!spawned)
            throw std::runtime_error(spawned.error());
        engine_pid = static_cast<pid_t>(spawned->handle.id());
        handle.emplace(std::move(spawned->handle));
        watch.emplace(runtime, std::move(spawned->events));
        // Blocks until the events report five pids (the engine, two children and two
        // grandchildren), so taskkill never runs against a half-started family.
        watch->wait_until(
            [](const auto& events) { return fixture::reported_pids(events).size() == 5; });
        // Stored in the member before returning, so TearDown can kill the whole family even if a
        // later check fails.
        family = fixture::reported_pids(watch->all(std::chrono::milliseconds(0)));
        return family;
    }

    // Gives the exit code of the taskkill run, or nullopt when the run itself yields no result.
    std::optional<int> taskkill(std::vector<std::string> args) {
        desk::ChildCommand command("taskkill");
        for (auto& a : args)
            command.arg(std::move(a));
        auto ended = processes->run(command);
        return ended ? ended->code : std::nullopt;
    }

    // This runs after every test, including those that already ended the family; kill on a pid
    // that has ended just fails.
    void TearDown() override {
        for (pid_t pid : family)
            ::kill(pid, SIGKILL);
    }

    desk::AsyncRuntime runtime{2};
    std::shared_ptr<desk::ChildProcesses> processes = desk::make_child_processes(runtime);
    std::optional<desk::ChildHandle> handle;
    std::optional<fixture::Watch> watch;
    pid_t engine_pid = 0;
    std::vector<pid_t> family;
};

struct TreeCase {
    const char* name;
    // With `descendants_end` false, the four non-engine pids must still be alive right after
    // taskkill returns.
    std::vector<std::string> options; // the process id is appended
    bool descendants_end;
};

void PrintTo(const TreeCase& c, std::ostream* out) {
    *out << c.name;
}

class TreeCases : public TaskkillTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(TreeCases, EndsTheProcessAndWithTreeItsDescendants) {
    const auto pids = start_family();
    ASSERT_EQ(pids.size(), 5u);
    auto args = GetParam().options;
    args.push_back(std::to_string(engine_pid));
    EXPECT_EQ(taskkill(args), 0);

    // The engine must end in every case; only the descendants' fate depends on the case.
    EXPECT_TRUE(fixture::eventually([&] { return !fixture::alive(engine_pid); }));
    for (pid_t pid : pids) {
        if (pid == engine_pid)
            continue;
        if (GetParam().descendants_end)
            EXPECT_TRUE(fixture::eventually([&] { return !fixture::alive(pid); })) << pid;
        else
            EXPECT_TRUE(fixture::alive(pid)) << pid;
    }
}

// The cases show that option order, case and a leading '-' or '/' do not matter, and that /T alone
// still ends the descendants. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Options, TreeCases,
                         ::testing::Values(TreeCase{"ForceTree", {"/F", "/T", "/PID"}, true},
                                           TreeCase{"AnyOrderAnyCase", {"/t", "-f", "/pid"}, true},
                                           TreeCase{"TreeWithoutForceAsks", {"/T", "/PID"}, true},
                                           TreeCase{
                                               "WithoutTreeOnlyTheProcess", {"/F", "/PID"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    int code;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusalCases : public TaskkillTest, public ::testing::WithParamInterface<RefusalCase> {};

// These cases never start the family, so `family` stays empty and TearDown kills nothing.
TEST_P(RefusalCases, RefusesWithACode) {
    EXPECT_EQ(taskkill(GetParam().args), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, RefusalCases,
    ::testing::Values(RefusalCase{"NoSuchProcess", {"/F", "/T", "/PID", "999999999"}, 128},
                      RefusalCase{"NoPid", {"/F", "/T"}, 1},
                      RefusalCase{"PidWithoutNumber", {"/PID"}, 1},
                      RefusalCase{"PidNotANumber", {"/PID", "12a"}, 1},
                      RefusalCase{"NegativePid", {"/PID", "-1"}, 1},
                      RefusalCase{"UnknownOption", {"/X", "/PID", "1"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
