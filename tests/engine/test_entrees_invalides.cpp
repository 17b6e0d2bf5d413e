// Frames the engine cannot take: each is ignored with one warning line and the connection goes
// on; only a frame over the size limit costs its sender the connection.
#include "tests/engine/avec_moteur.hpp"

namespace vd::test {
namespace {

namespace json_ = boost::json;

using EntreesInvalides = AvecMoteur;

TEST_F(EntreesInvalides, ChaqueTrameFautiveEstIgnoreeAvecUneLigneEtLaConnexionResteOuverte) {
    lancer();
    Salve initiale;
    auto c = client({}, &initiale);
    ASSERT_TRUE(c);

    struct Cas {
        std::string_view trame;
        bool binaire = false;
    };
    const Cas cas[] = {
        {"pas du JSON"},
        {""},
        {R"({"cmd":"swap")"},
        {"null"},
        {"[]"},
        {"5"},
        {R"("swap")"},
        {"true"},
        {"{}"},
        {R"({"commande":"swap"})"},
        {R"({"cmd":5})"},
        {R"({"cmd":null})"},
        {R"({"cmd":"decoller"})"},
        {"{\"cmd\":\"x\\ny\\rz\"}"}, // a line break inside must not split the warning line
        {R"({"cmd":"Swap"})"},
        {R"({"cmd":"swap","khz":121500})"},
        {R"({"cmd":"setStandby"})"},
        {R"({"cmd":"setStandby","khz":"121500"})"},
        {R"({"cmd":"setStandby","khz":121500.5})"},
        {R"({"cmd":"setStandby","khz":121500.0})"},
        {R"({"cmd":"setStandby","khz":1.215e5})"},
        {R"({"cmd":"setStandby","khz":null})"},
        {R"({"cmd":"setStandby","khz":117999})"},
        {R"({"cmd":"setStandby","khz":136976})"},
        {R"({"cmd":"setStandby","khz":-121500})"},
        {R"({"cmd":"setStandby","khz":18446744073709551615})"},
        {R"({"cmd":"setStandby","khz":121500,"retro":5})"},
        {R"({"cmd":"setEclairage"})"},
        {R"({"cmd":"setEclairage","retro":50,"ecran":50})"},
        {R"({"cmd":"setEclairage","retro":50,"ecranSuitRetro":true})"},
        {R"({"cmd":"setEclairage","retro":101})"},
        {R"({"cmd":"setEclairage","retro":-1})"},
        {R"({"cmd":"setEclairage","ecran":101})"},
        {R"({"cmd":"setEclairage","ecran":-1})"},
        {R"({"cmd":"setEclairage","retro":"50"})"},
        {R"({"cmd":"setEclairage","retro":50.5})"},
        {R"({"cmd":"setEclairage","retro":null})"},
        {R"({"cmd":"setEclairage","ecranSuitRetro":1})"},
        {R"({"cmd":"setEclairage","ecranSuitRetro":"true"})"},
        {R"({"cmd":"setEclairage","luminosite":50})"},
        {R"({"cmd":"swap"})", true}, // a valid command, but in a binary frame
    };
    std::size_t lignes = 0;
    int sonde = 0;
    for (const auto& [trame, binaire] : cas) {
        SCOPED_TRACE(std::string{trame} + (binaire ? " (binaire)" : ""));
        if (binaire) {
            c->envoyer_binaire(trame);
        } else {
            c->envoyer(trame);
        }
        ASSERT_TRUE(moteur->attendre_lignes_erreur(++lignes)) << "une ligne d'avertissement";

        // The connection answers the next command, and that answer is the next frame: the
        // faulty one produced nothing.
        ++sonde;
        c->envoyer(R"({"cmd":"setEclairage","retro":)" + std::to_string(sonde) + "}");
        const auto reponse = c->recevoir();
        ASSERT_TRUE(reponse) << "connexion fermée";
        EXPECT_EQ(reponse->at("type"), "eclairage");
        EXPECT_EQ(reponse->at("retro"), sonde);
        EXPECT_EQ(moteur->lignes_erreur().size(), lignes) << "une seule ligne";
    }

    // Nothing of the radio changed along the way.
    Salve finale;
    ASSERT_TRUE(client({}, &finale));
    EXPECT_EQ(finale.sim, initiale.sim);
}

TEST_F(EntreesInvalides, UneTrameAuDelaDe64KioFermeCetteConnexionSeulement) {
    lancer();
    constexpr std::size_t limite = 64 * 1024;
    // Padding with white space keeps the frame a valid command of exactly the wanted size.
    const auto commande_de = [](std::size_t taille) {
        std::string texte = R"({"cmd":"setEclairage","retro":42})";
        texte.resize(taille, ' ');
        return texte;
    };
    auto temoin = client();
    ASSERT_TRUE(temoin);

    struct Cas {
        std::size_t taille;
        bool fermee;
    };
    for (const auto [taille, fermee] : {Cas{limite, false}, Cas{limite + 1, true}}) {
        SCOPED_TRACE(taille);
        auto c = client();
        ASSERT_TRUE(c);
        const auto avant = moteur->lignes_erreur().size();
        c->envoyer(commande_de(taille));
        if (fermee) {
            EXPECT_EQ(c->attendre_fermeture(), 1009u) << "fermeture « message trop grand »";
            EXPECT_TRUE(moteur->attendre_lignes_erreur(avant + 1));
            EXPECT_FALSE(temoin->recevoir_texte(100ms)) << "la trame n'a rien changé";
        } else {
            EXPECT_EQ(c->recevoir_type("eclairage")->at("retro"), 42);
            EXPECT_EQ(temoin->recevoir_type("eclairage")->at("retro"), 42);
        }
    }

    // The other client and the server go on.
    temoin->envoyer(R"({"cmd":"setEclairage","retro":7})");
    const auto reponse = temoin->recevoir();
    ASSERT_TRUE(reponse);
    EXPECT_EQ(reponse->at("retro"), 7);
    EXPECT_TRUE(client());
}

// The host writes every line of the engine to its log, which keeps 2,000,000 bytes: a client
// must not be able to push that log's history out by flooding the engine. A client's first 50
// lines and the engine's first 200 are written in full; then one line per period sums up the
// lines left out, and the last such line comes at the engine's end.
constexpr std::size_t EN_CLAIR_PAR_CLIENT = 50;
constexpr std::size_t EN_CLAIR_EN_TOUT = 200;
constexpr auto PERIODE = 600s;

struct Bilan {
    std::size_t en_clair = 0; // lines that begin with `debut`
    std::size_t tues = 0;     // the sum of the summaries' counts
    std::size_t resumes = 0;
    std::size_t autres = 0;
};

// Sorts `lignes` into lines that begin with `debut`, summaries ending with `resume`, and others.
Bilan bilan(const std::vector<std::string>& lignes, std::string_view debut,
            std::string_view resume) {
    Bilan b;
    for (const auto& ligne : lignes) {
        if (ligne.starts_with(debut)) {
            ++b.en_clair;
        } else if (const auto fin = ligne.find(resume); fin != std::string::npos) {
            ++b.resumes;
            b.tues += std::stoul(ligne.substr(0, fin));
        } else {
            ++b.autres;
        }
    }
    return b;
}

// At most one summary per period begun, plus the last one at the end.
std::size_t resumes_max(std::chrono::steady_clock::time_point debut) {
    return 2 + static_cast<std::size_t>((std::chrono::steady_clock::now() - debut) / PERIODE);
}

TEST_F(EntreesInvalides, UnDelugeDeTramesFautivesNeDonneQueQuelquesLignes) {
    lancer();
    const auto debut = std::chrono::steady_clock::now();
    auto c = client();
    ASSERT_TRUE(c);
    constexpr std::size_t trames = 5000;
    for (std::size_t i = 0; i < trames; ++i) {
        c->envoyer(R"({"cmd":"decoller"})");
    }
    // The frames of one connection are handled in order: this answer comes after all of them.
    c->envoyer(R"({"cmd":"setEclairage","retro":9})");
    ASSERT_TRUE(c->recevoir_type("eclairage", 60s));
    moteur->ecrire_entree("shutdown\n");
    ASSERT_TRUE(moteur->attendre_fin(10s));

    const auto b = bilan(moteur->lignes_erreur(), "trame ignorée : commande inconnue",
                         " avertissements de clients tus en 600 s");
    EXPECT_EQ(b.en_clair, EN_CLAIR_PAR_CLIENT);
    EXPECT_EQ(b.tues, trames - EN_CLAIR_PAR_CLIENT) << "every line left out is counted";
    EXPECT_GE(b.resumes, 1u);
    EXPECT_LE(b.resumes, resumes_max(debut));
    EXPECT_EQ(b.autres, 0u);
}

// Many clients with a few faulty frames each, and their comings and goings: the engine's own
// allowance bounds them all.
TEST_F(EntreesInvalides, BeaucoupDeClientsFautifsNeDonnentQueQuelquesLignes) {
    lancer();
    const auto debut = std::chrono::steady_clock::now();
    constexpr std::size_t clients = 300;
    for (std::size_t i = 0; i < clients; ++i) {
        auto c = ClientWs::connecter(moteur->port());
        ASSERT_TRUE(c);
        (*c)->envoyer(R"({"cmd":"decoller"})");
        (*c)->envoyer(R"({"cmd":"setEclairage","retro":9})");
        ASSERT_TRUE((*c)->recevoir_type("eclairage"));
    }
    moteur->ecrire_entree("shutdown\n");
    ASSERT_TRUE(moteur->attendre_fin(10s));

    const auto erreurs = bilan(moteur->lignes_erreur(), "trame ignorée : commande inconnue",
                               " avertissements de clients tus en 600 s");
    EXPECT_EQ(erreurs.en_clair, EN_CLAIR_EN_TOUT);
    EXPECT_EQ(erreurs.tues, clients - EN_CLAIR_EN_TOUT);
    EXPECT_LE(erreurs.resumes, resumes_max(debut));
    EXPECT_EQ(erreurs.autres, 0u);

    const auto sorties =
        bilan(moteur->lignes_sortie(), "client ", " arrivées ou départs de clients tus en 600 s");
    EXPECT_EQ(sorties.en_clair, EN_CLAIR_EN_TOUT);
    EXPECT_GT(sorties.tues, 0u);
    EXPECT_LE(sorties.resumes, resumes_max(debut));
}

} // namespace
} // namespace vd::test
