// The real engine under the supervisor, writing into the host's real log file: whatever a
// client sends the engine, the log keeps what was written before.
#include "platform/core/log/file_logger.hpp"
#include "src/journal.hpp"
#include "src/moteur.hpp"
#include "tests/engine/pilote/client_ws.hpp"
#include "tests/fixtures/support.hpp"
#include "tests/moteur/supervision_host.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

class JournalTest : public supervision::SupervisionTest {};

std::string lire(const std::filesystem::path& chemin) {
    std::ifstream fichier(chemin, std::ios::binary);
    std::stringstream texte;
    texte << fichier.rdbuf();
    return texte.str();
}

std::size_t occurrences(const std::string& texte, std::string_view motif) {
    std::size_t n = 0;
    for (auto at = texte.find(motif); at != std::string::npos; at = texte.find(motif, at + 1))
        ++n;
    return n;
}

// Some 20,000 faulty frames, each worth a warning line of about 160 bytes: in full they would
// take the log past its 2,000,000 bytes and start it anew, losing the record of the first launch.
TEST_F(JournalTest, AFloodOfFaultyFramesLeavesTheHostsLogItsHistory) {
    auto journal = desk::log::FileLogger::open({.directory = directory / "logs",
                                                .base_name = "vantorel-dudivu",
                                                .max_level = desk::log::LevelFilter::Info,
                                                .time_zone = desk::log::TimeZone::Utc,
                                                .max_file_size = 2'000'000});
    ASSERT_TRUE(journal) << journal.error();
    desk::log::set_logger(*journal);
    const std::string premier = "[app] démarrage avec Windows activé (premier lancement)";
    vd::journal::info("{}", premier);

    std::filesystem::create_symlink(VD_CHEMIN_MOTEUR, directory / vd::NOM_MOTEUR);
    fixture::ScopedEnv env{{"VD_MOTEUR_PORT", "0"},
                           {"VD_MOTEUR_DELAI_SIM_MS", "0"},
                           {"VD_MOTEUR_DELAI_PANNEAU_MS", "0"},
                           {"VD_MOTEUR_PERIODE_PANNEAU_MS", "0"}};
    ASSERT_TRUE(vd::lancer_moteur(host()));
    const std::string ecoute = "à l'écoute sur ws://127.0.0.1:";
    std::uint16_t port = 0;
    ASSERT_TRUE(fixture::eventually([&] {
        const auto texte = lire((*journal)->path());
        const auto at = texte.find(ecoute);
        if (at == std::string::npos)
            return false;
        port = static_cast<std::uint16_t>(std::stoul(texte.substr(at + ecoute.size())));
        return true;
    }));

    auto client = vd::test::ClientWs::connecter(port);
    ASSERT_TRUE(client);
    const std::string trame = R"({"cmd":")" + std::string(60, 'x') + R"("})";
    constexpr std::size_t trames = 20'000;
    for (std::size_t i = 0; i < trames; ++i)
        (*client)->envoyer(trame);
    // The frames of one connection are handled in order: this answer comes after all of them.
    (*client)->envoyer(R"({"cmd":"setEclairage","retro":9})");
    for (;;) {
        const auto eclairage = (*client)->recevoir_type("eclairage", 60s);
        ASSERT_TRUE(eclairage);
        if (eclairage->at("retro") == 9)
            break;
    }
    vd::arreter_moteur(host());
    ASSERT_TRUE(fixture::eventually(
        [&] {
            return lire((*journal)->path()).find("[moteur] arrêté à la demande de l'app") !=
                   std::string::npos;
        },
        20s));

    const auto texte = lire((*journal)->path());
    const auto premiere_ligne = texte.substr(0, texte.find('\n'));
    EXPECT_TRUE(premiere_ligne.ends_with(premier)) << premiere_ligne;
    EXPECT_LT(occurrences(texte, "[moteur] trame ignorée"), 100u);
}

} // namespace
