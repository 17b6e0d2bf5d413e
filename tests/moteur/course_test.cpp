// A launch and the stop at exit at the same time: no engine may be started once the stop has
// begun, and none may outlive it. And what a poisoned Moteur lock leaves alone.
#include "src/moteur.hpp"
#include "tests/fixtures/support.hpp"
#include "tests/moteur/supervision_host.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

class CourseTest : public supervision::SupervisionTest {};

TEST_F(CourseTest, AnEngineStartedWhileTheStopBeginsIsStoppedBeforeTheStopReturns) {
    install_engine("sourd");
    ASSERT_TRUE(vd::lancer_moteur(host()));
    ASSERT_TRUE(logger->wait_for("pret"));
    const pid_t first = processes->started().at(0);

    // A restart that has looked at the flag before the stop set it, held just before its spawn.
    processes->hold();
    auto launch = std::async(std::launch::async, [this] { return vd::lancer_moteur(host()); });
    ASSERT_TRUE(fixture::eventually([&] { return processes->waiting() == 1; }));

    auto stop = std::async(std::launch::async, [this] { vd::arreter_moteur(host()); });
    ASSERT_TRUE(fixture::eventually([] { return vd::ARRET_DEMANDE.load(); }));
    processes->release();

    ASSERT_TRUE(launch.get());
    stop.get();
    ASSERT_EQ(processes->started().size(), 2u);
    const pid_t late = processes->started().at(1);
    EXPECT_FALSE(fixture::alive(first));
    EXPECT_FALSE(fixture::alive(late));
    EXPECT_EQ(held_engine(), std::nullopt);
    // Its task saw an end that was asked for: no restart.
    EXPECT_EQ(vd::RELANCES.load(), 0u);
}

TEST_F(CourseTest, AnEngineStoredJustBeforeTheStopIsTheOneStopped) {
    install_engine("sourd");
    ASSERT_TRUE(vd::lancer_moteur(host()));
    ASSERT_TRUE(vd::lancer_moteur(host())); // as a restart would, over the first engine
    const auto started = processes->started();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(held_engine(), static_cast<std::uint32_t>(started[1]));

    vd::arreter_moteur(host());
    EXPECT_FALSE(fixture::alive(started[1]));
    // The replaced handle was only released: that engine runs on, as it would have ended anyway.
    EXPECT_TRUE(fixture::alive(started[0]));
}

TEST_F(CourseTest, NothingIsLaunchedOnceTheStopHasBegun) {
    install_engine("obeit");
    ASSERT_TRUE(vd::lancer_moteur(host()));
    vd::arreter_moteur(host());
    ASSERT_TRUE(vd::ARRET_DEMANDE.load());

    EXPECT_TRUE(vd::lancer_moteur(host()));
    EXPECT_EQ(processes->started().size(), 1u);
    EXPECT_EQ(held_engine(), std::nullopt);
}

TEST_F(CourseTest, APoisonedLockLeavesEnginesAlone) {
    auto& moteur = *host().state().try_get<vd::Moteur>();
    try {
        auto acces = moteur.acceder();
        throw std::runtime_error("failure while holding the lock");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(moteur.acceder().empoisonne());

    install_engine("sourd");
    ASSERT_TRUE(vd::lancer_moteur(host()));
    const pid_t engine = processes->started().at(0);
    // It runs and its lines are relayed, but Moteur does not keep it.
    EXPECT_TRUE(logger->wait_for("pret"));
    EXPECT_EQ(held_engine(), std::nullopt);

    const auto start = std::chrono::steady_clock::now();
    vd::arreter_moteur(host());
    EXPECT_LT(std::chrono::steady_clock::now() - start, vd::DELAI_ARRET);
    EXPECT_FALSE(vd::ARRET_DEMANDE.load());
    EXPECT_TRUE(fixture::alive(engine));
}

} // namespace
