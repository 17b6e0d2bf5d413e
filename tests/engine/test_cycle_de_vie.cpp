// How the engine ends (the host's "shutdown", the end of its standard input, signals) and how it
// refuses to start.
#include "tests/engine/avec_moteur.hpp"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <csignal>
#include <thread>

namespace vd::test {
namespace {

// The three ways a test ends the engine; the switch in the parameterised test has one branch for
// each.
enum class Geste { Entree, FermerEntree, Signal };

// One case of the parameterised suite. `entree` is read only for `Geste::Entree` and `signal` only
// for `Geste::Signal`. `avertissements` counts the error lines the whole run must leave:
// "bonjour\nshutdown\n" expects 1, for the line before "shutdown".
struct Fin_ {
    const char* nom;
    bool gere;
    Geste geste;
    std::string_view entree; // for Geste::Entree
    int signal;              // for Geste::Signal
    std::size_t avertissements;
};

// googletest prints a failing parameter with this, so a case shows as its `nom`.
void PrintTo(const Fin_& fin, std::ostream* flux) {
    *flux << fin.nom;
}

class FinDuMoteur : public AvecMoteur, public ::testing::WithParamInterface<Fin_> {};

// The client connects before the gesture, so the test can check that the engine closes it while
// stopping. The end must come within 2 s, with code 0, close code 1001 and the "arrêt terminé"
// output line.
TEST_P(FinDuMoteur, SeTermineProprementAvecLeCode0EtFermeSesClients) {
    const auto& cas = GetParam();
    Lancement lancement;
    // Only the cases with `gere` pass "--managed"; the unmanaged "sigterm" and "sigint" cases show
    // that a signal ends the engine either way.
    lancement.arguments =
        cas.gere ? std::vector<std::string>{"--managed"} : std::vector<std::string>{};
    lancer(lancement);
    auto c = client();
    ASSERT_TRUE(c);

    switch (cas.geste) {
    case Geste::Entree:
        moteur->ecrire_entree(cas.entree);
        break;
    case Geste::FermerEntree:
        moteur->fermer_entree();
        break;
    case Geste::Signal:
        moteur->signaler(cas.signal);
        break;
    }
    const auto fin = moteur->attendre_fin(2s);
    ASSERT_TRUE(fin) << "le moteur tourne encore";
    EXPECT_EQ(fin->code, 0);
    // 1001 is the WebSocket "going away" close code.
    EXPECT_EQ(c->attendre_fermeture(), 1001u) << "fermeture « départ »";
    EXPECT_EQ(moteur->lignes_erreur().size(), cas.avertissements);
    EXPECT_TRUE(moteur->attendre_sortie("arrêt terminé"));
}

// The lambda makes each case's `nom` its test name, so every `nom` must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fins, FinDuMoteur,
    ::testing::Values(
        Fin_{"shutdown", true, Geste::Entree, "shutdown\n", 0, 0},
        Fin_{"shutdown_entoure_de_blancs", true, Geste::Entree, "  shutdown \r\n", 0, 0},
        Fin_{"shutdown_apres_une_autre_ligne", true, Geste::Entree, "bonjour\nshutdown\n", 0, 1},
        Fin_{"fin_de_l_entree", true, Geste::FermerEntree, {}, 0, 0},
        Fin_{"sigterm_gere", true, Geste::Signal, {}, SIGTERM, 0},
        Fin_{"sigterm", false, Geste::Signal, {}, SIGTERM, 0},
        Fin_{"sigint", false, Geste::Signal, {}, SIGINT, 0}),
    [](const auto& info) { return std::string{info.param.nom}; });

using CycleDeVie = AvecMoteur;

// After "shut" the engine must still run at 200 ms; only "down\n" completes the line into
// "shutdown".
TEST_F(CycleDeVie, UnShutdownEnMorceauxNEstLuQueComplet) {
    lancer();
    moteur->ecrire_entree("shut");
    EXPECT_FALSE(moteur->attendre_fin(200ms)) << "une ligne n'est finie qu'à son saut de ligne";
    moteur->ecrire_entree("down\n");
    const auto fin = moteur->attendre_fin(2s);
    ASSERT_TRUE(fin);
    EXPECT_EQ(fin->code, 0);
}

// Without "--managed", neither a "shutdown" line nor closing standard input stops the engine. It
// keeps accepting clients until SIGTERM, and still exits with code 0.
TEST_F(CycleDeVie, SansManagedLEntreeStandardEstIgnoree) {
    Lancement lancement;
    lancement.arguments = {};
    lancer(lancement);
    moteur->ecrire_entree("shutdown\n");
    moteur->fermer_entree();
    EXPECT_FALSE(moteur->attendre_fin(300ms)) << "seul un signal l'arrête";
    EXPECT_TRUE(client()) << "et il sert toujours";
    moteur->signaler(SIGTERM);
    const auto fin = moteur->attendre_fin(2s);
    ASSERT_TRUE(fin);
    EXPECT_EQ(fin->code, 0);
}

TEST_F(CycleDeVie, SesEcrituresEchouentQuandLHoteADisparuEtIlContinue) {
    std::uint16_t port = 0;
    {
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor libre{io,
                                             {boost::asio::ip::make_address_v4("127.0.0.1"), 0}};
        port = libre.local_endpoint().port();
    }
    Lancement lancement;
    lancement.environnement["VD_MOTEUR_PORT"] = std::to_string(port);
    // The engine is not awaited here; the loop below polls the port itself, up to 200 tries 10 ms
    // apart, about 2 s.
    lancement.attendre_ecoute = false;
    lancement.sorties_lues = false;
    lancer(lancement);

    std::unique_ptr<ClientWs> c;
    for (int essai = 0; essai < 200 && !c; ++essai) {
        if (auto connecte = ClientWs::connecter(port)) {
            c = std::move(*connecte);
        } else {
            std::this_thread::sleep_for(10ms);
        }
    }
    ASSERT_TRUE(c) << "le moteur n'écoute pas";
    // The reply to this command comes after the faulty frame is handled, so receiving it shows the
    // engine went on past the failed write.
    c->envoyer("pas du JSON"); // its warning line cannot be written
    c->envoyer(R"({"cmd":"setEclairage","retro":3})");
    EXPECT_TRUE(c->recevoir_type("eclairage")) << "il sert toujours";

    // The host is gone: the end of standard input ends the engine in order, not a signal.
    moteur->fermer_entree();
    const auto fin = moteur->attendre_fin(2s);
    ASSERT_TRUE(fin);
    // An empty `signal` means the process exited on its own rather than being killed, and code 0
    // means an orderly end.
    EXPECT_EQ(fin->signal, std::nullopt);
    EXPECT_EQ(fin->code, 0);
}

// `occupant` stays bound for the whole test, so the engine's bind fails. Exactly one error line is
// expected, naming the port and "déjà utilisé".
TEST_F(CycleDeVie, UnPortDejaPrisDonneUneLigneClaireEtLeCode1) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor occupant{io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0}};
    const auto port = std::to_string(occupant.local_endpoint().port());

    Lancement lancement;
    lancement.environnement["VD_MOTEUR_PORT"] = port;
    lancement.attendre_ecoute = false;
    lancer(lancement);
    const auto fin = moteur->attendre_fin(2s);
    ASSERT_TRUE(fin);
    EXPECT_EQ(fin->code, 1);
    const auto lignes = moteur->lignes_erreur();
    ASSERT_EQ(lignes.size(), 1u);
    EXPECT_NE(lignes[0].find(port), std::string::npos) << lignes[0];
    EXPECT_NE(lignes[0].find("déjà utilisé"), std::string::npos) << lignes[0];
}

// Each case is one faulty option or environment value. Each must give code 2, one error line and
// nothing on standard output; "--port=70000" lies above the TCP port range of 65535.
TEST_F(CycleDeVie, UneOptionFautiveDonneUneLigneEtLeCode2) {
    struct Cas {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environnement;
    };
    const Cas cas[] = {
        {{"--managed", "--inconnue"}, {}},
        {{"--port"}, {}},
        {{"--port", "huit"}, {}},
        {{"--port=70000"}, {}},
        {{}, {{"VD_MOTEUR_PORT", "-1"}}},
        {{}, {{"VD_MOTEUR_DELAI_SIM_MS", "bientôt"}}},
        {{}, {{"VD_MOTEUR_PERIODE_PANNEAU_MS", "-5"}}},
        {{}, {{"VD_MOTEUR_PERIODE_RESUMES_MS", "0"}}}, // a summary at every turn of the loop
    };
    for (const auto& [arguments, environnement] : cas) {
        // Every case has either arguments or one environment entry, so `begin()` is never taken on
        // an empty map.
        SCOPED_TRACE(arguments.empty() ? environnement.begin()->first : arguments.back());
        Lancement lancement{
            .arguments = arguments, .environnement = environnement, .attendre_ecoute = false};
        lancer(lancement);
        const auto fin = moteur->attendre_fin(2s);
        ASSERT_TRUE(fin);
        EXPECT_EQ(fin->code, 2);
        EXPECT_EQ(moteur->lignes_erreur().size(), 1u);
        EXPECT_TRUE(moteur->lignes_sortie().empty());
    }
}

} // namespace
} // namespace vd::test
