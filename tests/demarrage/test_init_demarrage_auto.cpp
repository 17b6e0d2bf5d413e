// The first-launch step: turned on once per profile, logged, and the marker left either way.
#include "src/demarrage_auto.hpp"

#include "platform/core/log/log.hpp"
#include "platform/core/registry/memory_registry.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using namespace desk::registry;

// Turns each log record into one string, "LEVEL target message", so a test can compare everything
// that was logged with a single vector comparison.
struct Capture : desk::log::Logger {
    std::vector<std::string> lignes;
    void log(const desk::log::Record& r) override {
        lignes.push_back(std::string(desk::log::level_name(r.level)) + " " +
                         std::string(r.target) + " " + std::string(r.message));
    }
};

struct Banc : ::testing::Test {
    fs::path dossier;
    std::shared_ptr<Capture> capture = std::make_shared<Capture>();
    // Declared before `demarrage`, which is built with a reference to it, so the registry is
    // constructed first and destroyed last.
    MemoryRegistry registre;
    desk::Autostart demarrage{registre, {"Vantorel Dudivu", "/opt/vd", {"--minimized"}}};

    void SetUp() override {
        // The folder is unique to this process and its parent is wiped first, so a marker left by
        // an earlier run cannot make a first launch look like a later one.
        dossier = fs::path(::testing::TempDir()) / ("vd-init-" + std::to_string(::getpid())) /
                  "com.vantorel.dudivu";
        fs::remove_all(dossier.parent_path());
        desk::log::set_logger(capture);
        desk::log::set_max_level(desk::log::LevelFilter::Info);
    }
    void TearDown() override {
        // The global logger is reset so records logged after this test do not land in this
        // fixture's capture.
        desk::log::set_logger(nullptr);
        desk::log::set_max_level(desk::log::LevelFilter::Off);
        fs::remove_all(dossier.parent_path());
    }
};

TEST_F(Banc, PremierLancementActiveEtLaisseLeMarqueur) {
    // With the machine-wide hive refusing writes, the entry has to end up in the user's hive,
    // which is what the next line checks.
    registre.refuse_writes(Hive::LocalMachine);
    vd::init_demarrage_auto(dossier, demarrage);
    EXPECT_TRUE(registre.get(Hive::CurrentUser, desk::RUN_KEY, "Vantorel Dudivu"));
    // The marker carries no content: a size of 0 shows an empty file was written.
    EXPECT_EQ(fs::file_size(dossier / "demarrage_auto_initialise"), 0u);
    EXPECT_EQ(capture->lignes,
              std::vector<std::string>{"INFO vantorel_dudivu_lib [app] d\u00e9marrage avec "
                                       "Windows activ\u00e9 (premier lancement)"});
}

TEST_F(Banc, LancementsSuivantsNeTouchentRien) {
    fs::create_directories(dossier);
    std::ofstream(dossier / "demarrage_auto_initialise");
    vd::init_demarrage_auto(dossier, demarrage); // entry deleted by hand: not recreated
    EXPECT_FALSE(registre.has_key(Hive::LocalMachine, desk::RUN_KEY));
    EXPECT_TRUE(capture->lignes.empty());
    fs::remove(dossier / "demarrage_auto_initialise");
    // The marker is only tested for existence, so a directory under that name also stops any
    // further work.
    fs::create_directory(dossier / "demarrage_auto_initialise"); // a directory counts too
    vd::init_demarrage_auto(dossier, demarrage);
    EXPECT_TRUE(capture->lignes.empty());
}

TEST_F(Banc, EchecJournaliseEtMarqueurEcritQuandMeme) {
    // Opening the machine Run key fails. The logged line carries the error's text and code, and
    // the marker is still written so the step is not retried.
    registre.fail(Hive::LocalMachine, desk::RUN_KEY, Operation::Open, Error{win32_error(31)});
    vd::init_demarrage_auto(dossier, demarrage);
    ASSERT_EQ(capture->lignes.size(), 1u);
    EXPECT_EQ(capture->lignes[0], "ERROR vantorel_dudivu_lib [app] d\u00e9marrage avec Windows : "
                                  "A device attached to the system is not functioning. "
                                  "(os error -2147024865)");
    EXPECT_TRUE(fs::exists(dossier / "demarrage_auto_initialise"));
}

TEST_F(Banc, DossierIntrouvableNeFaitRien) {
    // When the configuration folder cannot be found, nothing is turned on and nothing is logged.
    vd::init_demarrage_auto(std::unexpected(std::string("no home")), demarrage);
    EXPECT_FALSE(registre.has_key(Hive::LocalMachine, desk::RUN_KEY));
    EXPECT_TRUE(capture->lignes.empty());
}

} // namespace
