// The Linux child-process facility with real processes: the fixture engines.
#include "platform/core/process/child_processes.hpp"
#include "platform/core/runtime/async_runtime.hpp"
#include "tests/fixtures/support.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

using namespace std::chrono_literals;

// An event as a short text, so that whole sequences compare at once.
std::string describe(const desk::ChildEvent& event) {
    // Each event kind gets its own prefixed text, so a whole run compares as one vector of
    // strings.
    struct {
        std::string operator()(const desk::StdoutLine& l) const { return "out:" + l.bytes; }
        std::string operator()(const desk::StderrLine& l) const { return "err:" + l.bytes; }
        std::string operator()(const desk::ChildError& e) const { return "error:" + e.text; }
        std::string operator()(const desk::ChildExit& e) const {
            // An exit shows its code, or "none", and adds the signal number when a signal ended
            // the child, so a SIGKILL end reads "exit:137 signal:9".
            std::string text = e.code ? "exit:" + std::to_string(*e.code) : "exit:none";
            if (e.signal)
                text += " signal:" + std::to_string(*e.signal);
            return text;
        }
    } visitor;
    return std::visit(visitor, event);
}

// Keeps the events in their order, which the tests rely on to check that the exit comes last.
std::vector<std::string> describe(const std::vector<desk::ChildEvent>& events) {
    std::vector<std::string> texts;
    for (const auto& event : events)
        texts.push_back(describe(event));
    return texts;
}

class ChildProcessesTest : public ::testing::Test {
  protected:
    // runtime is declared before processes, so it is built first and destroyed last, outliving the
    // facility made from it.
    desk::AsyncRuntime runtime{2};
    std::shared_ptr<desk::ChildProcesses> processes = desk::make_child_processes(runtime);

    // Starts the named fixture engine with "--managed" and throws on a spawn error, so a test
    // stops at once with the error text instead of holding an empty child.
    desk::SpawnedChild spawn(const std::string& fixture) {
        auto spawned =
            processes->spawn(desk::ChildCommand(fixture::engine(fixture)).arg("--managed"));
        if (!spawned)
            throw std::runtime_error(spawned.error());
        return std::move(*spawned);
    }
};

// The env values hold escapes as two characters, such as a backslash and an n, while events hold
// the bytes written, so the expected lines contain real line ends.
struct OutputCase {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> events;
};

// Test names and failure output show the case name instead of the map and vector contents.
void PrintTo(const OutputCase& c, std::ostream* out) {
    *out << c.name;
}

class OutputCases : public ChildProcessesTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputCases, LinesComeInOrderAndTheEndLast) {
    fixture::ScopedEnv env(GetParam().env);
    auto child = spawn("ecrit");
    EXPECT_EQ(describe(fixture::collect(runtime, std::move(child.events))), GetParam().events);
}

// A carriage return stays inside its line, since lines split only at the line feed. A tail without
// a line end still arrives as its own line before the exit. The byte 0xE9, not valid UTF-8 on its
// own, passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Fixture, OutputCases,
    ::testing::Values(OutputCase{"LinesThenCode",
                                 {{"VD_FIXTURE_OUT", "a\\nb\\n"}, {"VD_FIXTURE_CODE", "1"}},
                                 {"out:a\n", "out:b\n", "exit:1"}},
                      OutputCase{"CrLfInOneWrite",
                                 {{"VD_FIXTURE_OUT", "one\\r\\ntwo\\r\\n"}},
                                 {"out:one\r\n", "out:two\r\n", "exit:0"}},
                      OutputCase{"StandardError",
                                 {{"VD_FIXTURE_ERR", "boom\\n"}, {"VD_FIXTURE_CODE", "2"}},
                                 {"err:boom\n", "exit:2"}},
                      OutputCase{"NothingWritten", {{"VD_FIXTURE_CODE", "3"}}, {"exit:3"}},
                      OutputCase{"LastLineWithoutEnd",
                                 {{"VD_FIXTURE_OUT", "x\\ntail"}},
                                 {"out:x\n", "out:tail", "exit:0"}},
                      OutputCase{"BytesPassedAsTheyAre",
                                 {{"VD_FIXTURE_OUT", "\\xe9\\n"}},
                                 {"out:\xE9\n", "exit:0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// More than one read's worth, within the bound on a line.
TEST_F(ChildProcessesTest, OutputWithoutLineEndsInManyWritesIsOneLine) {
    // 12000 bytes with no line end must arrive as one line of 12000 bytes, not as one line per
    // read.
    fixture::ScopedEnv env{{"VD_FIXTURE_OUT", "x"}, {"VD_FIXTURE_REPEAT", "12000"}};
    auto child = spawn("ecrit");
    EXPECT_EQ(describe(fixture::collect(runtime, std::move(child.events))),
              (std::vector<std::string>{"out:" + std::string(12000, 'x'), "exit:0"}));
}

TEST_F(ChildProcessesTest, BothStreamsKeepTheirOwnOrderAndEndBeforeTheExit) {
    fixture::ScopedEnv env{
        {"VD_FIXTURE_OUT", "o\\n"}, {"VD_FIXTURE_REPEAT", "500"}, {"VD_FIXTURE_ERR", "e1\\ne2\\n"}};
    auto child = spawn("ecrit");
    const auto events = describe(fixture::collect(runtime, std::move(child.events)));
    // 500 standard output lines, two standard error lines and the exit make 503. The two streams
    // may interleave in any way, so only standard error's own order and the exit's place are
    // checked.
    ASSERT_EQ(events.size(), 503u);
    EXPECT_EQ(events.back(), "exit:0");
    std::vector<std::string> errors;
    for (const auto& e : events)
        if (e.starts_with("err:"))
            errors.push_back(e);
    EXPECT_EQ(errors, (std::vector<std::string>{"err:e1\n", "err:e2\n"}));
}

// Each stream's lines joined in order, then the last event.
std::vector<std::string> by_stream(const std::vector<std::string>& events) {
    // Each stream's lines are joined with a bar after each, so "a\n" then "b\n" gives "a\n|b\n|".
    // The third entry is the last event, or empty text when there were no events.
    std::string out, err;
    for (const auto& e : events) {
        if (e.starts_with("out:"))
            out += e.substr(4) + "|";
        else if (e.starts_with("err:"))
            err += e.substr(4) + "|";
    }
    return {out, err, events.empty() ? "" : events.back()};
}

// A child that leaves a helper holding both its output streams, as a shell's `&` does, and then
// ends: its end comes when it ends, after every line it wrote, the many it wrote just before
// its end included. The helper would hold the streams for five minutes; the bound on the wait
// is a ratio to the same child's run without a helper, measured here. After the end the helper
// writes a line on each stream every 0.1 s: none of them is the child's, and it is still alive
// 3 s after the end, having written on.
TEST_F(ChildProcessesTest, TheEndComesWhenTheChildEndsThoughAHelperHoldsItsOutput) {
    std::map<std::string, std::string> settings{{"VD_FIXTURE_OUT", "ligne\\n"},
                                                {"VD_FIXTURE_REPEAT", "3000"},
                                                {"VD_FIXTURE_THEN", "derniere"},
                                                {"VD_FIXTURE_ERR", "aie\\n"},
                                                {"VD_FIXTURE_CODE", "3"}};
    std::string lines;
    for (int i = 0; i < 3000; ++i)
        lines += "ligne\n|";
    // Expected: 3000 lines, then "derniere" with no line end, one standard error line, and exit
    // code 3.
    const std::vector<std::string> expected{lines + "derniere|", "aie\n|", "exit:3"};
    std::chrono::steady_clock::time_point ended;
    // run spawns the child with settings set for that run only and stores in ended when collection
    // stopped. It returns the per-stream texts together with the time from spawn to that stop.
    const auto run = [&](std::chrono::milliseconds limit) {
        fixture::ScopedEnv env(settings);
        const auto start = std::chrono::steady_clock::now();
        auto child = spawn("ecrit");
        const auto events = describe(fixture::collect(runtime, std::move(child.events), limit));
        ended = std::chrono::steady_clock::now();
        return std::pair{by_stream(events), ended - start};
    };

    // The run without a helper must give the expected output, and its duration sets the bound for
    // the second run.
    const auto [alone, pace] = run(20s);
    ASSERT_TRUE(alone == expected)
        << "alone, standard output: " << alone[0].size() << " of " << expected[0].size()
        << " bytes; standard error: " << alone[1] << "; end: " << alone[2];

    // The helper directory is named after this process id, so concurrent test runs do not share
    // it.
    fixture::LeftHelpers helpers(::testing::TempDir() + "helpers-" + std::to_string(::getpid()));
    settings["VD_FIXTURE_HELPER"] = helpers.file();
    settings["VD_FIXTURE_HELPER_ROUNDS"] = helpers.rounds_file();
    // The bound is ten times the lone run, but at least one second: a lone run of 250 ms allows
    // 2500 ms, and one of 40 ms allows 1000 ms.
    const auto limit = std::max<std::chrono::milliseconds>(
        1s, std::chrono::duration_cast<std::chrono::milliseconds>(10 * pace));
    const auto [held, took] = run(limit);
    const auto ms = [](auto d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    // The end is checked on its own first, so a wait cut short by the limit is reported with both
    // timings.
    EXPECT_EQ(held.back(), expected.back())
        << "waited up to " << limit.count() << " ms for the end, " << ms(took)
        << " ms; the same child alone took " << ms(pace) << " ms";
    EXPECT_TRUE(held == expected) << "standard output: " << held[0].size() << " of "
                                  << expected[0].size() << " bytes; standard error: " << held[1];
    // Exactly one helper must have recorded its process id.
    ASSERT_EQ(helpers.pids().size(), 1u);
    const pid_t helper = helpers.pids()[0];

    // The helper's write rounds start only after the child's end, so none of them can be taken for
    // the child's output.
    helpers.start_rounds();
    std::this_thread::sleep_until(ended + 3s);
    // Two rounds show writes after the end that the helper outlived; a busy machine may hold
    // them back, so they get the same bound as the end.
    const bool wrote_on = fixture::eventually([&] { return helpers.rounds() >= 2; }, limit);
    const auto since_end = ms(std::chrono::steady_clock::now() - ended);
    const bool alive = fixture::alive(helper);
    EXPECT_TRUE(alive && wrote_on)
        << "the helper was to write on and live: " << since_end << " ms after the end it is "
        << (alive ? "alive" : "gone") << " and made " << helpers.rounds()
        << " rounds of writes (waited up to " << limit.count() << " ms past 3 s for two)";
}

// A path to no program fails at spawn with the system's error text and number, rather than
// producing a child that exits.
TEST_F(ChildProcessesTest, MissingProgramIsASpawnError) {
    const auto spawned = processes->spawn(desk::ChildCommand(fixture::bin_dir() / "absent"));
    ASSERT_FALSE(spawned);
    EXPECT_EQ(spawned.error(), "No such file or directory (os error 2)");
}

TEST_F(ChildProcessesTest, WritesReachStandardInput) {
    auto child = spawn("obeit");
    // obeit answers the line "shutdown" with "pret" and exits with 0.
    EXPECT_TRUE(child.handle.write("shutdown\n"));
    EXPECT_EQ(describe(fixture::collect(runtime, std::move(child.events))),
              (std::vector<std::string>{"out:pret\n", "exit:0"}));
}

TEST_F(ChildProcessesTest, ReleasingClosesStandardInputAndNeverKills) {
    auto obeying = spawn("obeit"); // ends at the end of its input
    auto deaf = spawn("sourd");    // does not
    const pid_t deaf_pid = static_cast<pid_t>(deaf.handle.id());
    // obeit's clean exit shows that releasing closed standard input, and sourd still being alive
    // shows that releasing killed nothing. The test then kills sourd itself so it does not outlive
    // the run.
    std::move(obeying.handle).release();
    std::move(deaf.handle).release();
    EXPECT_EQ(describe(fixture::collect(runtime, std::move(obeying.events))),
              (std::vector<std::string>{"out:pret\n", "exit:0"}));
    EXPECT_TRUE(fixture::alive(deaf_pid));
    ::kill(deaf_pid, SIGKILL);
}

TEST_F(ChildProcessesTest, KillEndsTheChildAndWaitsForIt) {
    auto child = spawn("sourd");
    const pid_t pid = static_cast<pid_t>(child.handle.id());
    // kill returns only once the child is gone, so the id is already dead right after. The last
    // event is the signal end, with code 128 plus 9.
    EXPECT_TRUE(std::move(child.handle).kill());
    EXPECT_FALSE(fixture::alive(pid));
    const auto events = describe(fixture::collect(runtime, std::move(child.events)));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "exit:137 signal:9");
}

// An end by a signal carries the code a shell would show for it, beside the signal.
struct SignalCase {
    const char* name;
    int signal;
    // The expected last event: its code is 128 plus the signal number, giving 137, 139 and 143
    // here.
    std::string end;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class SignalCases : public ChildProcessesTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalCases, AnEndBySignalHasACode) {
    auto child = spawn("sourd");
    fixture::Watch watch(runtime, std::move(child.events));
    // The signal is sent only after the first event arrives, so the child has started and is being
    // watched when the signal reaches it.
    EXPECT_TRUE(watch.wait_until([](const auto& events) { return !events.empty(); }));
    ::kill(static_cast<pid_t>(child.handle.id()), GetParam().signal);
    const auto events = describe(watch.all());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), GetParam().end);
}

TEST_P(SignalCases, RunGivesTheCodeOfAnEndBySignal) {
    // The shell signals itself through $$, so run must report the same signal end a spawned child
    // would. Wrapping the result in ChildEvent reuses describe.
    const auto ended = processes->run(desk::ChildCommand("sh").arg("-c").arg(
        "kill -" + std::to_string(GetParam().signal) + " $$"));
    ASSERT_TRUE(ended);
    EXPECT_EQ(describe(desk::ChildEvent(*ended)), GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalCases,
                         ::testing::Values(SignalCase{"Kill", SIGKILL, "exit:137 signal:9"},
                                           SignalCase{"Segv", SIGSEGV, "exit:139 signal:11"},
                                           SignalCase{"Term", SIGTERM, "exit:143 signal:15"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChildProcessesTest, AnEndedChildCountsAsKilledAndWritingToItFails) {
    auto child = spawn("ecrit");
    fixture::collect(runtime, std::move(child.events));
    const auto written = child.handle.write("shutdown\n"); // the host must outlive SIGPIPE
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Broken pipe (os error 32)");
    // kill on a child that has already ended still reports success.
    EXPECT_TRUE(std::move(child.handle).kill());
}

TEST_F(ChildProcessesTest, TheIdStaysTakenWhileTheHandleIsHeld) {
    auto child = spawn("ecrit");
    const pid_t pid = static_cast<pid_t>(child.handle.id());
    fixture::collect(runtime, std::move(child.events));
    // Ended, yet not reaped: nothing else can get this id while the handle may still use it.
    EXPECT_TRUE(fixture::id_taken(pid));
    // Once released, the id is freed, though maybe not at once, hence the wait.
    std::move(child.handle).release();
    EXPECT_TRUE(fixture::eventually([&] { return !fixture::id_taken(pid); }));
}

TEST_F(ChildProcessesTest, AChildWhoseEventsNobodyReadsRunsToItsEnd) {
    fixture::ScopedEnv env{{"VD_FIXTURE_OUT", "une ligne de plus\\n"},
                           {"VD_FIXTURE_REPEAT", "100000"}};
    auto child = spawn("ecrit");
    const pid_t pid = static_cast<pid_t>(child.handle.id());
    { auto dropped = std::move(child.events); }
    EXPECT_TRUE(fixture::eventually([&] { return !fixture::alive(pid); }));
}

TEST_F(ChildProcessesTest, RunFindsAProgramBesideTheHostAndWaits) {
    // taskkill lies beside this test program: ask it about a process that does not exist.
    const auto ended = processes->run(desk::ChildCommand("taskkill").arg("/PID").arg("999999999"));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 128);
}

TEST_F(ChildProcessesTest, RunFindsAProgramOnThePath) {
    // "true" is found through the search path and exits with 0.
    const auto ended = processes->run(desk::ChildCommand("true"));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 0);
}

TEST_F(ChildProcessesTest, RunOfAnUnknownProgramFails) {
    // An unknown name fails in run with the same error text that a missing path gives at spawn.
    const auto ended = processes->run(desk::ChildCommand("vd-no-such-program"));
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error(), "No such file or directory (os error 2)");
}

} // namespace
