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
        binaire ? c->envoyer_binaire(trame) : c->envoyer(trame);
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

} // namespace
} // namespace vd::test
