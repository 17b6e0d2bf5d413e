// The real engine under the supervisor, writing into the host's real log file: whatever a
// client sends the engine, the log keeps what was written before.
#include "platform/core/log/file_logger.hpp"
#include "src/journal.hpp"
#include "src/moteur.hpp"
#include "tests/engine/pilote/client_ws.hpp"
#include "tests/fixtures/support.hpp"
#include "tests/moteur/supervision_host.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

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

// The host's log as the application keeps it, its first record, and the engine started under
// the supervisor with `environnement` on top of a fast simulation on a free port.
class JournalTest : public supervision::SupervisionTest {
  protected:
    static constexpr std::string_view PREMIER =
        "[app] démarrage avec Windows activé (premier lancement)";

    // The host's log file, as the logger of every record.
    void ouvrir_journal() {
        auto ouvert = desk::log::FileLogger::open({.directory = directory / "logs",
                                                   .base_name = "vantorel-dudivu",
                                                   .max_level = desk::log::LevelFilter::Info,
                                                   .time_zone = desk::log::TimeZone::Utc,
                                                   .max_file_size = 2'000'000});
        ASSERT_TRUE(ouvert) << ouvert.error();
        journal = *ouvert;
        desk::log::set_logger(journal);
    }

    void demarrer(const std::map<std::string, std::string>& environnement = {}) {
        ASSERT_NO_FATAL_FAILURE(ouvrir_journal());
        vd::journal::info("{}", PREMIER);

        std::filesystem::create_symlink(VD_CHEMIN_MOTEUR, directory / vd::NOM_MOTEUR);
        std::map<std::string, std::string> variables{{"VD_MOTEUR_PORT", "0"},
                                                     {"VD_MOTEUR_DELAI_SIM_MS", "0"},
                                                     {"VD_MOTEUR_DELAI_PANNEAU_MS", "0"},
                                                     {"VD_MOTEUR_PERIODE_PANNEAU_MS", "0"}};
        variables.insert(environnement.begin(), environnement.end());
        env = std::make_unique<fixture::ScopedEnv>(variables);
        ASSERT_TRUE(vd::lancer_moteur(host()));
        const std::string ecoute = "à l'écoute sur ws://127.0.0.1:";
        ASSERT_TRUE(fixture::eventually([&] {
            const auto texte = texte_du_journal();
            const auto at = texte.find(ecoute);
            if (at == std::string::npos)
                return false;
            port = static_cast<std::uint16_t>(std::stoul(texte.substr(at + ecoute.size())));
            return true;
        }));
    }

    void arreter() {
        vd::arreter_moteur(host());
        ASSERT_TRUE(fixture::eventually(
            [&] {
                return texte_du_journal().find("[moteur] arrêté à la demande de l'app") !=
                       std::string::npos;
            },
            20s));
    }

    std::string texte_du_journal() const { return lire(journal->path()); }

    void garde_son_premier_enregistrement() const {
        const auto texte = texte_du_journal();
        const auto premiere_ligne = texte.substr(0, texte.find('\n'));
        EXPECT_TRUE(premiere_ligne.ends_with(PREMIER)) << premiere_ligne;
    }

    std::shared_ptr<desk::log::FileLogger> journal;
    std::unique_ptr<fixture::ScopedEnv> env;
    std::uint16_t port = 0;
};

// Some 20,000 faulty frames, each worth a warning line of about 160 bytes: in full they would
// take the log past its 2,000,000 bytes and start it anew, losing the record of the first launch.
TEST_F(JournalTest, AFloodOfFaultyFramesLeavesTheHostsLogItsHistory) {
    demarrer();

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
    arreter();

    garde_son_premier_enregistrement();
    EXPECT_LT(occurrences(texte_du_journal(), "[moteur] trame ignorée"), 100u);
}

// An engine prints texts it does not control, device names and simulator texts among them: a
// carriage return and a record's prefix, which under tail -f would show as a record of the host's
// own; a sequence that clears the reader's terminal; NUL, BEL, VT, NEL, a C1 CSI and the line
// separator. Each line reaches the file with them as visible escapes, and the file holds no raw
// control character.
TEST_F(JournalTest, AnEnginesControlCharactersReachTheFileAsEscapes) {
    ASSERT_NO_FATAL_FAILURE(ouvrir_journal());
    install_engine("ecrit");
    const std::string faux = "[2025-03-07][09:05:02][ERROR][vantorel_dudivu_lib] [app] faux";
    fixture::ScopedEnv variables{
        {"VD_FIXTURE_OUT",
         "ok\\r" + faux +
             "\\n\\x1b[2J\\x1b[Hvide\\nnul\\x00 bel\\x07 vt\\x0b fin\\n"
             "nel\\xc2\\x85 csi\\xc2\\x9b2J ls\\xe2\\x80\\xa8 ps\\xe2\\x80\\xa9 del\\x7f\\n"},
        {"VD_FIXTURE_ERR", "rouge\\x1b[31m\\rfin\\n"},
        {"VD_FIXTURE_CODE", "1"}};
    ASSERT_TRUE(vd::lancer_moteur(host()));
    ASSERT_TRUE(fixture::eventually([&] {
        return texte_du_journal().find("[moteur] arrêté de lui-même") != std::string::npos;
    })) << texte_du_journal();

    const auto texte = texte_du_journal();
    for (const std::string_view attendu :
         {"[INFO][vantorel_dudivu_lib] ok\\r" + faux + "\n",
          std::string("[INFO][vantorel_dudivu_lib] \\x1b[2J\\x1b[Hvide\n"),
          std::string("[INFO][vantorel_dudivu_lib] nul\\x00 bel\\x07 vt\\x0b fin\n"),
          std::string("[INFO][vantorel_dudivu_lib] nel\\u0085 csi\\u009b2J ls\\u2028 ps\\u2029 "
                      "del\\x7f\n"),
          std::string("[WARN][vantorel_dudivu_lib] [moteur] rouge\\x1b[31m\\rfin\n")})
        EXPECT_NE(texte.find(attendu), std::string::npos) << attendu << "\n" << texte;
    const std::string_view octets = texte;
    for (std::size_t i = 0; i < octets.size(); ++i) {
        const auto octet = static_cast<unsigned char>(octets[i]);
        const auto suivant = octets.substr(i + 1, 2);
        const bool c0 = (octet < 0x20 && octet != '\n') || octet == 0x7f;
        const bool c1 = octet == 0xc2 && !suivant.empty() &&
                        static_cast<unsigned char>(suivant[0]) >= 0x80 &&
                        static_cast<unsigned char>(suivant[0]) <= 0x9f;
        const bool separateur = octet == 0xe2 && (suivant == "\x80\xa8" || suivant == "\x80\xa9");
        EXPECT_FALSE(c0 || c1 || separateur) << "a raw control at byte " << i << ":\n" << texte;
    }
}

} // namespace

// Bursts of faulty frames and connections, each after a pause longer than the period of the
// summaries: the first burst uses the engine's allowance in full, and the later ones, however
// they are spaced, add only their summaries. The product sums up every ten minutes; the test
// shortens that to a second so that its pauses stay short.
TEST_F(JournalTest, PacedBurstsAddLittleToTheLogAfterTheFirstAllowance) {
    constexpr auto periode = 1000ms;
    demarrer({{"VD_MOTEUR_PERIODE_RESUMES_MS", std::to_string(periode.count())}});
    // An unknown command of 60 control characters, each six bytes once escaped for a log line.
    std::string nom;
    for (int i = 0; i < 60; ++i)
        nom += "\\u0001";
    const std::string trame = R"({"cmd":")" + nom + R"("})";
    constexpr int cycles = 4;
    constexpr int connexions = 100;

    std::vector<std::uintmax_t> tailles;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        tailles.push_back(std::filesystem::file_size(journal->path()));
        for (int i = 0; i < connexions; ++i) {
            auto client = vd::test::ClientWs::connecter(port);
            ASSERT_TRUE(client);
            (*client)->envoyer(trame);
            (*client)->envoyer(trame);
            // The frames of one connection are handled in order: this answer comes after both.
            (*client)->envoyer(R"({"cmd":"setEclairage","retro":9})");
            ASSERT_TRUE((*client)->recevoir_type("eclairage"));
        }
        if (cycle == 0) {
            // The first burst is written in full.
            ASSERT_TRUE(fixture::eventually([&] {
                const auto texte = texte_du_journal();
                return occurrences(texte, "[moteur] trame ignorée") == 2 * connexions &&
                       occurrences(texte, "client parti") == connexions;
            }));
        }
        // A quiet longer than the period, in which its summary is written.
        std::this_thread::sleep_for(periode * 115 / 100);
    }
    arreter();
    tailles.push_back(std::filesystem::file_size(journal->path()));

    for (std::size_t i = 1; i < tailles.size(); ++i)
        std::printf("cycle %zu : +%ju octets\n", i, tailles[i] - tailles[i - 1]);
    const auto apres_le_premier = tailles.back() - tailles[1];
    std::printf("cycles 2 à %d : +%ju octets\n", cycles, apres_le_premier);
    EXPECT_LE(apres_le_premier, 20'000u);
    garde_son_premier_enregistrement();
    // A quoted text is cut once escaped, so no line is much longer than its fixed words.
    const auto texte = texte_du_journal();
    std::string_view plus_longue;
    for (std::size_t debut = 0, fin; (fin = texte.find('\n', debut)) != std::string::npos;
         debut = fin + 1)
        if (fin - debut > plus_longue.size())
            plus_longue = std::string_view{texte}.substr(debut, fin - debut);
    EXPECT_LE(plus_longue.size(), 200u) << plus_longue;
}
