// The restart policy in real time, as each case waits out DELAI_RELANCE: the whole chain of five
// restarts, each DELAI_RELANCE after the end that caused it, then the give-up line at once and
// no engine any more; a quit during the delay; a restart whose launch fails.
#include "src/moteur.hpp"
#include "tests/fixtures/support.hpp"
#include "tests/moteur/supervision_host.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string ended = "[moteur] arrêté de lui-même (code Some(1))";

// Every run of the engine ends by itself at once, with code 1.
class RelancesTest : public supervision::SupervisionTest {
  protected:
    void SetUp() override {
        SupervisionTest::SetUp();
        if (IsSkipped())
            return;
        install_engine("ecrit");
        ASSERT_TRUE(vd::lancer_moteur(host()));
    }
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
}

} // namespace
