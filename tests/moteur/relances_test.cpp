// The restart policy in real time, as each case waits out DELAI_RELANCE: the whole chain of five
// restarts, each DELAI_RELANCE after the end that caused it, then the give-up line at once and
// no engine any more, not even the ended one's zombie; a quit during the delay; a restart whose
// launch fails, which lets the ended engine be reaped too.
#include "src/moteur.hpp"
#include "tests/fixtures/support.hpp"
#include "tests/moteur/supervision_host.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string ended = "[moteur] arrêté de lui-même (code Some(1))";

// No child of this process with this id is left, not even a zombie waiting to be reaped.
bool reaped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // pid (comm) state ppid ...: the name may hold anything but ends at the last parenthesis.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent != ::getpid();
}

// Waits for every engine started to be reaped, as long at most as the run took so far: the
// release comes at once, the reaping with the last thread that held the process.
void expect_all_reaped(const std::vector<pid_t>& started,
                       std::chrono::steady_clock::time_point run_start) {
    const auto limit = std::max<std::chrono::milliseconds>(
        1s, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  run_start));
    for (const pid_t pid : started)
        EXPECT_TRUE(fixture::eventually([pid] { return reaped(pid); }, limit))
            << "engine " << pid << " still a child of the host after " << limit.count() << " ms";
}

// Every run of the engine ends by itself at once, with code 1.
class RelancesTest : public supervision::SupervisionTest {
  protected:
    void SetUp() override {
        SupervisionTest::SetUp();
        if (IsSkipped())
            return;
        install_engine("ecrit");
        run_start = std::chrono::steady_clock::now();
        ASSERT_TRUE(vd::lancer_moteur(host()));
    }
    std::chrono::steady_clock::time_point run_start;
    fixture::ScopedEnv env{{"VD_FIXTURE_CODE", "1"}};
};

TEST_F(RelancesTest, FiveRestartsTwoSecondsApartThenGivingUp) {
    const std::string give_up = "[moteur] 5 relances déjà faites : abandon, relancer l'app";
    ASSERT_TRUE(logger->wait_for(give_up, 30s));
    // Long enough for a further restart, had one been planned.
    std::this_thread::sleep_for(vd::DELAI_RELANCE + 500ms);

    const auto records = logger->records();
    std::vector<std::string> messages;
    for (const auto& r : records)
        messages.push_back(r.message);
    std::vector<std::string> expected;
    for (int n = 1; n <= 5; ++n) {
        expected.push_back(ended);
        expected.push_back("[moteur] relance " + std::to_string(n) + "/5");
    }
    expected.push_back(ended);
    expected.push_back(give_up);
    EXPECT_EQ(messages, expected);
    ASSERT_EQ(records.size(), expected.size());

    for (std::size_t i = 0; i + 1 < records.size(); i += 2) {
        const auto gap = records[i + 1].at - records[i].at;
        if (i + 2 < records.size()) {
            EXPECT_EQ(records[i + 1].level, desk::log::Level::Warn);
            EXPECT_GE(gap, vd::DELAI_RELANCE) << messages[i + 1];
            EXPECT_LT(gap, vd::DELAI_RELANCE + 1s) << messages[i + 1];
        } else {
            EXPECT_EQ(records[i + 1].level, desk::log::Level::Error);
            EXPECT_LT(gap, 500ms) << "the give-up line comes at once";
        }
    }
    EXPECT_EQ(processes->started().size(), 6u);
    EXPECT_EQ(vd::RELANCES.load(), 6u);
    EXPECT_EQ(held_engine(), std::nullopt);
    expect_all_reaped(processes->started(), run_start);
}

TEST_F(RelancesTest, QuittingDuringTheRestartDelayPreventsTheRestart) {
    ASSERT_TRUE(logger->wait_for(ended));
    vd::arreter_moteur(host());
    // Past the end of the delay: the restart thread has looked at the flag by now.
    std::this_thread::sleep_for(vd::DELAI_RELANCE + 500ms);
    EXPECT_FALSE(logger->any_starting_with("[moteur] relance"));
    EXPECT_EQ(processes->started().size(), 1u);
    EXPECT_EQ(vd::RELANCES.load(), 1u);
}

TEST_F(RelancesTest, AFailedRestartEndsTheChain) {
    ASSERT_TRUE(logger->wait_for(ended));
    remove_engine();
    ASSERT_TRUE(logger->wait_for("[moteur] relance impossible : lancement impossible : No such "
                                 "file or directory (os error 2)"));
    const auto messages = logger->messages();
    EXPECT_EQ(std::vector<std::string>(messages.end() - 2, messages.end() - 1),
              std::vector<std::string>{"[moteur] relance 1/5"});
    // Nothing runs, so nothing can end and plan another restart.
    EXPECT_EQ(processes->started().size(), 1u);
    EXPECT_EQ(vd::RELANCES.load(), 1u);
    EXPECT_EQ(held_engine(), std::nullopt);
    expect_all_reaped(processes->started(), run_start);
}

} // namespace
