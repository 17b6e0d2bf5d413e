// Launching the engine, its stop at exit and the restart rules, with the fixture engines.
#include "platform/core/process/line_reader.hpp"
#include "platform/core/process/locate.hpp"
#include "src/moteur.hpp"
#include "tests/fixtures/support.hpp"
#include "tests/moteur/supervision_host.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

class LancementTest : public supervision::SupervisionTest {};

TEST_F(LancementTest, TheEnginesLinesComeBeforeItsEnd) {
    install_engine("ecrit");
    fixture::ScopedEnv env{
        {"VD_FIXTURE_OUT", "un\\ndeux\\n"}, {"VD_FIXTURE_ERR", "aie\\n"}, {"VD_FIXTURE_CODE", "1"}};
    ASSERT_TRUE(vd::lancer_moteur(host()));
    ASSERT_TRUE(logger->wait_for("[moteur] arrêté de lui-même (code Some(1))"));
    const auto messages = logger->messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages.back(), "[moteur] arrêté de lui-même (code Some(1))");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "[moteur] aie"), messages.end());
    EXPECT_LT(std::find(messages.begin(), messages.end(), "un"),
              std::find(messages.begin(), messages.end(), "deux"));
    // The ended engine stays held until a launch replaces it or the stop takes it.
    EXPECT_EQ(held_engine(), static_cast<std::uint32_t>(processes->started().at(0)));
    EXPECT_TRUE(fixture::eventually([] { return vd::RELANCES.load() == 1; }));
}

struct HelperEndCase {
    const char* name;
    bool helper; // the engine leaves a helper holding its output, as a shell's `&` would
};

void PrintTo(const HelperEndCase& c, std::ostream* out) {
    *out << c.name;
}

class HelperEndCases : public LancementTest, public ::testing::WithParamInterface<HelperEndCase> {};

// The lines an engine writes just before it fails are all logged before its end, and its end is
// logged when it ends, though a helper it left holds its output (for five minutes): within a
// second of its last line, or of a ratio to this launch's pace where that is longer. The restart
// policy then runs as for any other end, and the engine it starts has its lines logged in turn.
// The helper writes a line on each stream every 0.1 s once the end is logged: it lives on, and
// none of its lines is logged as the engine's. Only the first engine leaves one.
TEST_P(HelperEndCases, TheEndIsLoggedAfterTheLastLinesAndARestartFollows) {
    install_engine("ecrit");
    fixture::LeftHelpers helpers(directory / "helpers");
    // Whatever happens, the restarts stop before the helpers are killed, so that no later engine
    // leaves one behind.
    struct StopFirst {
        desk::HostHandle host;
        ~StopFirst() { vd::arreter_moteur(host); }
    } stop{host()};
    std::map<std::string, std::string> settings{{"VD_FIXTURE_OUT", "ligne\\n"},
                                                {"VD_FIXTURE_REPEAT", "500"},
                                                {"VD_FIXTURE_THEN", "derniere\\n"},
                                                {"VD_FIXTURE_ERR", "aie\\n"},
                                                {"VD_FIXTURE_CODE", "3"}};
    fixture::ScopedEnv env(settings);
    std::optional<fixture::ScopedEnv> helper_env;
    if (GetParam().helper)
        helper_env.emplace(std::map<std::string, std::string>{
            {"VD_FIXTURE_HELPER", helpers.file()},
            {"VD_FIXTURE_HELPER_ROUNDS", helpers.rounds_file()}});

    const auto launched = std::chrono::steady_clock::now();
    ASSERT_TRUE(vd::lancer_moteur(host()));
    helper_env.reset();
    ASSERT_TRUE(logger->wait_for("ligne"));
    const auto pace = logger->records().front().at - launched;
    const auto limit = std::max<std::chrono::milliseconds>(
        1s, std::chrono::duration_cast<std::chrono::milliseconds>(10 * pace));
    const std::string ended = "[moteur] arrêté de lui-même (code Some(3))";
    const bool seen = logger->wait_for(ended, limit);
    if (GetParam().helper)
        helpers.start_rounds();
    auto records = logger->records();
    std::vector<std::string> before_end;
    std::optional<std::chrono::steady_clock::time_point> last_line, end;
    for (const auto& r : records) {
        if (r.message == ended) {
            end = r.at;
            break;
        }
        if (r.message != "[moteur] aie")
            before_end.push_back(r.message);
        if (r.message == "derniere")
            last_line = r.at;
    }
    ASSERT_TRUE(seen) << "waited " << limit.count() << " ms for the end; saw " << before_end.size()
                      << " records, the last: "
                      << (records.empty() ? "none" : records.back().message);
    std::vector<std::string> expected(500, "ligne");
    expected.push_back("derniere");
    EXPECT_EQ(before_end, expected);
    EXPECT_EQ(
        std::count_if(records.begin(), records.end(),
                      [&](const auto& r) { return r.message == "[moteur] aie" && r.at <= *end; }),
        1);
    ASSERT_TRUE(last_line);
    EXPECT_LE(*end - *last_line, limit);
    if (GetParam().helper) {
        ASSERT_EQ(helpers.pids().size(), 1u);
        EXPECT_TRUE(fixture::alive(helpers.pids()[0])) << "the helper was to hold the output";
    }

    ASSERT_TRUE(logger->wait_for("[moteur] relance 1/5", vd::DELAI_RELANCE + limit));
    EXPECT_TRUE(fixture::eventually([&] { return processes->started().size() == 2; }));
    const auto count = [](const std::vector<supervision::Logged>& records,
                          const std::string& message) {
        return std::count_if(records.begin(), records.end(),
                             [&](const auto& r) { return r.message == message; });
    };
    EXPECT_TRUE(logger->wait_until([&](const auto& rs) { return count(rs, ended) == 2; }, limit))
        << "waited " << limit.count() << " ms for the restarted engine's end";
    if (GetParam().helper) {
        ASSERT_EQ(helpers.pids().size(), 1u);
        const bool wrote_on = fixture::eventually([&] { return helpers.rounds() >= 2; }, limit);
        const bool alive = fixture::alive(helpers.pids()[0]);
        EXPECT_TRUE(alive && wrote_on)
            << "the helper was to write on and live; it is " << (alive ? "alive" : "gone")
            << " and made " << helpers.rounds() << " rounds of writes";
    }
    records = logger->records();
    EXPECT_EQ(count(records, "derniere"), 2) << "the restarted engine's lines are logged";
    EXPECT_EQ(count(records, "aide") + count(records, "[moteur] aide"), 0)
        << "a helper's lines after the end are not the engine's";
}

INSTANTIATE_TEST_SUITE_P(Engines, HelperEndCases,
                         ::testing::Values(HelperEndCase{"Alone", false},
                                           HelperEndCase{"HelperHoldsItsOutput", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The peak resident memory of this process, which runs the facility's readers and the task.
std::size_t peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoul(line.substr(6));
    }
    ADD_FAILURE() << "no VmHWM in /proc/self/status";
    return 0;
}

// One 100 MB line on the engine's standard output: the host keeps its start, marked as cut,
// holds no more memory than a bounded line needs, and logs every line after it.
TEST_F(LancementTest, AHugeLineIsCutAndEveryLaterLineIsLogged) {
    install_engine("ecrit");
    const std::size_t chunk = 64 * 1024;
    const std::size_t repeat = 100 * 1024 * 1024 / chunk;
    fixture::ScopedEnv env{{"VD_FIXTURE_OUT", std::string(chunk, 'x')},
                           {"VD_FIXTURE_REPEAT", std::to_string(repeat)},
                           {"VD_FIXTURE_THEN", "\\nun\\ndeux\\ntrois\\n"}};
    const std::size_t before = peak_resident_kib();
    ASSERT_TRUE(vd::lancer_moteur(host()));
    ASSERT_TRUE(logger->wait_for("[moteur] arrêté de lui-même (code Some(0))", 60s));
    const std::size_t grown = peak_resident_kib() - before;
    std::cout << "peak resident memory grew by " << grown << " KiB over a "
              << chunk * repeat / (1024 * 1024) << " MiB line\n";
    EXPECT_LT(grown, 16u * 1024);

    const std::size_t kept = desk::LineReader::default_max_line;
    const std::vector<std::string> expected{
        std::string(kept, 'x') + " [… ligne coupée : " + std::to_string(chunk * repeat + 1 - kept) +
            " octets omis]",
        "un", "deux", "trois", "[moteur] arrêté de lui-même (code Some(0))"};
    EXPECT_EQ(logger->messages(), expected);
}

struct SignalCase {
    const char* name;
    int signal;
    const char* line;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class SignalCases : public LancementTest, public ::testing::WithParamInterface<SignalCase> {};

// A crash or a kill from outside keeps its cause in the log, as a shell would show the status.
TEST_P(SignalCases, AnEngineEndedByASignalLogsItsCode) {
    install_engine("sourd");
    ASSERT_TRUE(vd::lancer_moteur(host()));
    ASSERT_TRUE(logger->wait_for("pret"));
    ::kill(processes->started().at(0), GetParam().signal);
    ASSERT_TRUE(logger->wait_for(GetParam().line));
    EXPECT_TRUE(fixture::eventually([] { return vd::RELANCES.load() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalCases,
    ::testing::Values(SignalCase{"Kill", SIGKILL, "[moteur] arrêté de lui-même (code Some(137))"},
                      SignalCase{"Segv", SIGSEGV, "[moteur] arrêté de lui-même (code Some(139))"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LancementTest, AMissingEngineLeavesMoteurAsItWas) {
    install_engine("obeit");
    ASSERT_TRUE(vd::lancer_moteur(host()));
    const auto first = held_engine();
    remove_engine();
    const auto launched = vd::lancer_moteur(host());
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error(), "lancement impossible : No such file or directory (os error 2)");
    EXPECT_EQ(held_engine(), first);
    EXPECT_EQ(processes->started().size(), 1u);
}

TEST_F(LancementTest, AnEngineThatCannotBeLocatedIsNotFound) {
    struct Lost final : desk::ChildProcesses {
        std::expected<std::filesystem::path, std::string> locate(std::string_view) const override {
            return std::unexpected(std::string(desk::no_parent_error));
        }
        std::expected<desk::SpawnedChild, std::string> spawn(const desk::ChildCommand&) override {
            return std::unexpected(std::string("not expected"));
        }
        std::expected<desk::ChildExit, std::string> run(const desk::ChildCommand&) override {
            return std::unexpected(std::string("not expected"));
        }
    };
    desk::testing::HeadlessOptions options;
    options.processes = std::make_shared<Lost>();
    options.runtime = runtime;
    desk::testing::HeadlessHost lost(std::move(options));
    lost.handle().state().manage(vd::Moteur{});
    const auto launched = vd::lancer_moteur(lost.handle());
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error(), "sidecar introuvable : current executable path has no parent");
}

TEST_F(LancementTest, ALaunchReleasesTheEndedEngineItReplaces) {
    install_engine("ecrit");
    ASSERT_TRUE(vd::lancer_moteur(host()));
    ASSERT_TRUE(logger->wait_for("[moteur] arrêté de lui-même (code Some(0))"));
    const pid_t ended = processes->started().at(0);
    EXPECT_TRUE(fixture::id_taken(ended)); // held, so not reaped

    install_engine("obeit");
    ASSERT_TRUE(vd::lancer_moteur(host()));
    EXPECT_EQ(held_engine(), static_cast<std::uint32_t>(processes->started().at(1)));
    EXPECT_TRUE(fixture::eventually([&] { return !fixture::id_taken(ended); }));
}

struct StopCase {
    const char* name;
    const char* engine;
    int family; // processes the engine makes, itself included
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class StopCases : public LancementTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopCases, LeavesNoProcessBehind) {
    const auto witness = directory / "witness";
    fixture::ScopedEnv env{{"VD_FIXTURE_WITNESS", witness.string()}};
    install_engine(GetParam().engine);
    ASSERT_TRUE(vd::lancer_moteur(host()));
    // Ready: every process of the family has reported.
    ASSERT_TRUE(logger->wait_until([&](const auto& records) {
        int ready = 0;
        for (const auto& r : records)
            ready += r.message == "pret" || r.message.starts_with("pid ");
        return ready >= std::max(1, GetParam().family);
    }));
    std::vector<pid_t> family{processes->started().at(0)};
    for (const auto& m : logger->messages())
        if (m.starts_with("pid ") && std::stoi(m.substr(4)) != family[0])
            family.push_back(std::stoi(m.substr(4)));

    vd::arreter_moteur(host());

    for (pid_t pid : family)
        EXPECT_FALSE(fixture::alive(pid)) << pid;
    EXPECT_TRUE(vd::ARRET_DEMANDE.load());
    EXPECT_EQ(held_engine(), std::nullopt);
    EXPECT_TRUE(logger->wait_for("[moteur] arrêté à la demande de l'app"));
    EXPECT_FALSE(logger->any_starting_with("[moteur] arrêté de lui-même"));
    EXPECT_EQ(vd::RELANCES.load(), 0u);
    if (GetParam().engine == std::string("obeit")) {
        std::ifstream file(witness);
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_NE(text.str().find("shutdown\n"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StopCases,
                         ::testing::Values(StopCase{"Cooperative", "obeit", 1},
                                           StopCase{"IgnoresShutdown", "sourd", 1},
                                           StopCase{"WithGrandchildren", "famille", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LancementTest, StopWithoutEngineReturnsAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    vd::arreter_moteur(host());
    EXPECT_LT(std::chrono::steady_clock::now() - start, vd::DELAI_ARRET);
    EXPECT_FALSE(vd::ARRET_DEMANDE.load());
}

TEST_F(LancementTest, StopWithoutMoteurRegisteredDoesNothing) {
    desk::testing::HeadlessOptions options;
    options.processes = processes;
    options.runtime = runtime;
    desk::testing::HeadlessHost bare(std::move(options));
    vd::arreter_moteur(bare.handle());
    EXPECT_FALSE(vd::ARRET_DEMANDE.load());
}

TEST_F(LancementTest, AStopOfAnEngineThatAlreadyEndedStillRunsItsSequence) {
    install_engine("ecrit");
    ASSERT_TRUE(vd::lancer_moteur(host()));
    ASSERT_TRUE(logger->wait_for("[moteur] arrêté de lui-même (code Some(0))"));
    const auto start = std::chrono::steady_clock::now();
    vd::arreter_moteur(host());
    EXPECT_GE(std::chrono::steady_clock::now() - start, vd::DELAI_ARRET);
    EXPECT_TRUE(vd::ARRET_DEMANDE.load());
    EXPECT_EQ(held_engine(), std::nullopt);
}

} // namespace
