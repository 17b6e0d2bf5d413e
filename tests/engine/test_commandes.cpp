// Each command's effect, echoed to every client, and the panel's own actions as events.
#include "tests/engine/avec_moteur.hpp"

#include <boost/json/serialize.hpp>

#include <csignal>
#include <tuple>

namespace vd::test {
namespace {

namespace json_ = boost::json;

using Commandes = AvecMoteur;

std::string remplacer(std::string texte, std::string_view motif, std::string_view par) {
    for (auto i = texte.find(motif); i != std::string::npos; i = texte.find(motif, i)) {
        texte.replace(i, motif.size(), par);
    }
    return texte;
}

TEST_F(Commandes, ChaqueCommandeChangeLEtatEtArriveATousLesClients) {
    lancer();
    Salve initiale;
    auto a = client({}, &initiale);
    auto b = client();
    ASSERT_TRUE(a && b);
    const auto active_initiale = json_::serialize(initiale.sim.at("com1").at("active"));
    const auto ecran_initial = json_::serialize(initiale.eclairage.at("ecran"));

    // Rows follow on one another: each expectation holds the state the previous rows left.
    // ACTIVE0 and ECRAN0 stand for the initial values.
    struct Cas {
        std::string_view commande;
        std::string_view attendu;
    };
    const Cas cas[] = {
        {R"({"cmd":"setStandby","khz":121500})",
         R"({"type":"sim","connected":true,"com1":{"active":ACTIVE0,"standby":121500}})"},
        {R"({"cmd":"swap"})",
         R"({"type":"sim","connected":true,"com1":{"active":121500,"standby":ACTIVE0}})"},
        {R"({"cmd":"setStandby","khz":118000})",
         R"({"type":"sim","connected":true,"com1":{"active":121500,"standby":118000}})"},
        {R"({"cmd":"setStandby","khz":136975})",
         R"({"type":"sim","connected":true,"com1":{"active":121500,"standby":136975}})"},
        {R"({"cmd":"setStandby","khz":121510})", // off the 25 kHz grid: the knob keeps offsets
         R"({"type":"sim","connected":true,"com1":{"active":121500,"standby":121510}})"},
        {R"({"cmd":"swap"})",
         R"({"type":"sim","connected":true,"com1":{"active":121510,"standby":121500}})"},
        {R"({"cmd":"setEclairage","retro":35})",
         R"({"type":"eclairage","retro":35,"ecran":ECRAN0,"ecranSuitRetro":true})"},
        {R"({"cmd":"setEclairage","retro":35})", // same value: echoed all the same
         R"({"type":"eclairage","retro":35,"ecran":ECRAN0,"ecranSuitRetro":true})"},
        {R"({"cmd":"setEclairage","ecranSuitRetro":false})",
         R"({"type":"eclairage","retro":35,"ecran":ECRAN0,"ecranSuitRetro":false})"},
        {R"({"cmd":"setEclairage","ecran":0})",
         R"({"type":"eclairage","retro":35,"ecran":0,"ecranSuitRetro":false})"},
        {R"({"cmd":"setEclairage","ecran":100})",
         R"({"type":"eclairage","retro":35,"ecran":100,"ecranSuitRetro":false})"},
        {R"({"cmd":"setEclairage","retro":0})",
         R"({"type":"eclairage","retro":0,"ecran":100,"ecranSuitRetro":false})"},
        {R"({"cmd":"setEclairage","ecranSuitRetro":true})",
         R"({"type":"eclairage","retro":0,"ecran":100,"ecranSuitRetro":true})"},
        {R"( { "khz" : 120000 , "cmd" : "setStandby" } )", // any key order, any white space
         R"({"type":"sim","connected":true,"com1":{"active":121510,"standby":120000}})"},
    };
    for (const auto& [commande, attendu_brut] : cas) {
        SCOPED_TRACE(commande);
        const auto attendu =
            json(remplacer(remplacer(std::string{attendu_brut}, "ACTIVE0", active_initiale),
                           "ECRAN0", ecran_initial));
        a->envoyer(commande);
        for (auto* c : {a.get(), b.get()}) {
            const auto recu = c->recevoir();
            ASSERT_TRUE(recu);
            EXPECT_EQ(json_::value(*recu), attendu);
        }
    }

    // A client arriving now is given the state the commands left.
    Salve tardive;
    ASSERT_TRUE(client({}, &tardive));
    EXPECT_EQ(json_::value(tardive.sim),
              json(R"({"type":"sim","connected":true,"com1":{"active":121510,"standby":120000}})"));
    EXPECT_EQ(json_::value(tardive.eclairage),
              json(R"({"type":"eclairage","retro":0,"ecran":100,"ecranSuitRetro":true})"));

    EXPECT_FALSE(a->recevoir_texte(100ms)) << "une seule réponse par commande";
    EXPECT_TRUE(moteur->lignes_erreur().empty());
}

TEST_F(Commandes, LaRadioNeSeRegleQuAvecLeSimulateur) {
    Lancement lancement;
    lancement.environnement["VD_MOTEUR_DELAI_SIM_MS"] = "3600000";
    lancer(lancement);
    auto c = client();
    ASSERT_TRUE(c);

    std::size_t avertissements = 0;
    for (auto commande : {R"({"cmd":"swap"})", R"({"cmd":"setStandby","khz":121500})"}) {
        SCOPED_TRACE(commande);
        c->envoyer(commande);
        EXPECT_TRUE(moteur->attendre_lignes_erreur(++avertissements));
    }
    // The lighting is the engine's own and answers all the same.
    c->envoyer(R"({"cmd":"setEclairage","retro":12})");
    const auto eclairage = c->recevoir();
    ASSERT_TRUE(eclairage);
    EXPECT_EQ(eclairage->at("type"), "eclairage");
    EXPECT_EQ(eclairage->at("retro"), 12);
    EXPECT_EQ(moteur->lignes_erreur().size(), avertissements);
}

TEST_F(Commandes, LePanneauSimuleSignaleSesActionsPuisLeSimulateurSuit) {
    Lancement lancement;
    // A client's queue keeps only the newest state, so an action's own state reaches a client
    // that is a whole action behind merged with the next: the panel acts slowly enough here for
    // the client to keep up even on a busy machine.
    lancement.environnement["VD_MOTEUR_PERIODE_PANNEAU_MS"] = "60";
    lancer(lancement);
    Salve initiale;
    auto c = client({}, &initiale);
    ASSERT_TRUE(c);
    std::optional<json_::object> sim;
    const auto id = initiale.panels.at("panels").at(0).at("id");
    // Near the top of the band, so the knob soon wraps round to its bottom. What the panel did
    // before the command's echo is passed over: its state may be merged into the echo.
    c->envoyer(R"({"cmd":"setStandby","khz":136950})");
    while (!sim) {
        const auto message = c->recevoir();
        ASSERT_TRUE(message);
        if (message->at("type") == json_::value("sim") &&
            message->at("com1").at("standby") == json_::value(136950))
            sim = message;
    }

    int transferts = 0;
    int molettes = 0;
    bool tour_complet = false;
    while (transferts < 2 || molettes < 2 || !tour_complet) {
        const auto message = c->recevoir();
        ASSERT_TRUE(message);
        ASSERT_EQ(message->at("type"), json_::value("event")) << *message;
        const auto suivant = c->recevoir();
        ASSERT_TRUE(suivant);
        ASSERT_EQ(suivant->at("type"), json_::value("sim")) << "la radio suit l'action du panneau";

        const auto& avant = sim->at("com1").as_object();
        const auto& apres = suivant->at("com1").as_object();
        EXPECT_EQ(message->at("panel"), id);
        EXPECT_EQ(message->at("khz"), apres.at("standby")) << "khz : la nouvelle standby";
        if (message->at("kind") == json_::value("swap")) {
            ++transferts;
            EXPECT_EQ(apres.at("active"), avant.at("standby"));
            EXPECT_EQ(apres.at("standby"), avant.at("active"));
        } else {
            ++molettes;
            EXPECT_EQ(message->at("kind"), json_::value("molette"));
            EXPECT_EQ(apres.at("active"), avant.at("active"));
            const auto standby = avant.at("standby").as_int64() + 25;
            tour_complet = tour_complet || standby > 136975;
            EXPECT_EQ(apres.at("standby").as_int64(), standby > 136975 ? 118000 : standby);
        }
        sim = suivant;
    }
}

TEST_F(Commandes, LePanneauSimuleNAgitPasSansSimulateur) {
    Lancement lancement;
    lancement.environnement["VD_MOTEUR_DELAI_SIM_MS"] = "3600000";
    lancement.environnement["VD_MOTEUR_PERIODE_PANNEAU_MS"] = "10";
    lancer(lancement);
    auto c = client();
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->recevoir_texte(200ms)) << "pas d'événement sans simulateur";
}

// The cable pulled out and plugged in again, twice each: every client hears each change once,
// and a change that changes nothing (a second pull) says nothing.
TEST_F(Commandes, LeCableDuPanneauSeDebrancheEtSeRebranche) {
    lancer();
    Salve initiale;
    auto c = client({}, &initiale);
    ASSERT_TRUE(c);
    const auto branche = initiale.panels;
    ASSERT_EQ(branche.at("panels").as_array().size(), 1u);

    const auto debranche = json(R"({"type":"panels","panels":[]})");
    for (const auto& [signal, attendu, sortie] :
         {std::tuple{SIGUSR1, json_::value(debranche), "panneau simulé débranché"},
          std::tuple{SIGUSR1, json_::value(nullptr), ""},
          std::tuple{SIGUSR2, json_::value(branche), "panneau simulé branché"},
          std::tuple{SIGUSR1, json_::value(debranche), "panneau simulé débranché"},
          std::tuple{SIGUSR2, json_::value(branche), "panneau simulé branché"}}) {
        moteur->signaler(signal);
        if (attendu.is_null()) {
            EXPECT_FALSE(c->recevoir(300ms)) << "un câble déjà débranché ne change rien";
            continue;
        }
        const auto message = c->recevoir();
        ASSERT_TRUE(message);
        EXPECT_EQ(json_::value(*message), attendu);
        EXPECT_TRUE(moteur->attendre_sortie(sortie));
    }
    // A new client finds the panel where the last signal left it.
    Salve apres;
    ASSERT_TRUE(client({}, &apres));
    EXPECT_EQ(apres.panels, branche);
}

} // namespace
} // namespace vd::test
