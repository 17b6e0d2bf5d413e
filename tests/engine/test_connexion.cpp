// What a client sees when it connects, how the simulated world comes up over time, and who may
// connect at all.
#include "tests/engine/avec_moteur.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <ifaddrs.h>
#include <netinet/in.h>

namespace vd::test {
namespace {

namespace json_ = boost::json;

using Connexion = AvecMoteur;

bool entier_entre(const json_::value& v, std::int64_t min, std::int64_t max) {
    return v.is_int64() && v.get_int64() >= min && v.get_int64() <= max;
}

// With the default delays at zero, the first burst already carries the simulator's frequencies and
// the one panel.
TEST_F(Connexion, PremiereSalveDonneToutLEtatQuandLeSimulateurEtLePanneauSontLa) {
    lancer();
    Salve s;
    auto c = client({}, &s);
    ASSERT_TRUE(c);

    // The engine field must equal the project version, pasted into the literal by string-literal
    // concatenation.
    EXPECT_EQ(json_::value(s.status),
              json(R"({"type":"status","engine":")" VD_VERSION_PROJET R"(","mock":true})"));

    EXPECT_EQ(s.sim.at("connected"), true);
    const auto& com1 = s.sim.at("com1").as_object();
    EXPECT_TRUE(entier_entre(com1.at("active"), 118000, 136975)) << com1;
    EXPECT_TRUE(entier_entre(com1.at("standby"), 118000, 136975)) << com1;

    const auto& liste = s.panels.at("panels").as_array();
    ASSERT_EQ(liste.size(), 1u);
    const auto& panneau = liste[0].as_object();
    for (const auto* cle : {"id", "name", "type", "fw"}) {
        EXPECT_TRUE(panneau.at(cle).is_string() && !panneau.at(cle).get_string().empty()) << cle;
    }
    EXPECT_EQ(panneau.at("proto"), 2);

    EXPECT_TRUE(entier_entre(s.eclairage.at("retro"), 0, 100));
    EXPECT_TRUE(entier_entre(s.eclairage.at("ecran"), 0, 100));
    EXPECT_TRUE(s.eclairage.at("ecranSuitRetro").is_bool());

    // 150 ms of silence shows the burst is complete and that nothing follows it while nothing
    // changes.
    EXPECT_FALSE(c->recevoir_texte(150ms)) << "rien d'autre sans changement";
}

TEST_F(Connexion, LeSimulateurSeConnecteEnsuiteLePanneauSeBranche) {
    Lancement lancement;
    // The simulator comes after 700 ms and the panel after 1400 ms, so the first burst comes
    // before both, and each later message arrives within its three-second wait.
    lancement.environnement["VD_MOTEUR_DELAI_SIM_MS"] = "700";
    lancement.environnement["VD_MOTEUR_DELAI_PANNEAU_MS"] = "1400";
    lancer(lancement);
    Salve s;
    auto c = client({}, &s);
    ASSERT_TRUE(c);

    // At first: "En attente du simulateur." on the interface.
    EXPECT_EQ(json_::value(s.sim), json(R"({"type":"sim","connected":false,"com1":null})"));
    EXPECT_EQ(json_::value(s.panels), json(R"({"type":"panels","panels":[]})"));

    // Then the simulator: "Aucun panneau branché."
    const auto sim = c->recevoir(3s);
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->at("type"), "sim");
    EXPECT_EQ(sim->at("connected"), true);
    EXPECT_TRUE(sim->at("com1").is_object());

    // Then the panel: "Tout fonctionne."
    const auto panels = c->recevoir(3s);
    ASSERT_TRUE(panels);
    EXPECT_EQ(panels->at("type"), "panels");
    EXPECT_EQ(panels->at("panels").as_array().size(), 1u);

    // attendre_sortie searches all lines so far, so both checks pass whatever order the lines came
    // in.
    EXPECT_TRUE(moteur->attendre_sortie("simulateur simulé connecté"));
    EXPECT_TRUE(moteur->attendre_sortie("panneau simulé branché"));
}

TEST_F(Connexion, AccepteLesPagesDeCetteMachineEtRefuseLesAutres) {
    lancer();
    struct Cas {
        std::optional<std::string> origine;
        bool acceptee;
    };
    // Loopback hosts pass, including subdomains of localhost, in any letter case and with or
    // without a port, as does the host's own scheme. A path, user info, a lookalike domain, a bad
    // port, an unclosed bracket, "null" or an empty value is refused.
    const Cas cas[] = {
        {std::nullopt, true},                  // a program, not a page
        {"vantorel-dudivu://localhost", true}, // the host's own content
        {"http://localhost:5173", true},
        {"HTTP://LocalHost:5173", true},
        {"https://localhost", true},
        {"http://127.0.0.1:4173", true},
        {"http://[::1]:5173", true},
        {"http://interface.localhost:5173", true},
        {"https://exemple.com", false},
        {"http://exemple.com:5173", false},
        {"null", false},
        {"", false},
        {"localhost", false},
        {"http://localhost.exemple.com", false},
        {"http://127.0.0.1.exemple.com", false},
        {"http://localhost:5173/page", false},
        {"http://exemple.com:80@localhost", false},
        {"http://[::1", false},
        {"http://localhost:port", false},
        {"file://", false},
    };
    // Counts refusals so each one is matched to its own standard-error line before the next case
    // runs.
    std::size_t avertissements = 0;
    for (const auto& [origine, acceptee] : cas) {
        SCOPED_TRACE(origine.value_or("(sans Origin)"));
        auto connecte = ClientWs::connecter(moteur->port(), Ouverture{.origine = origine});
        if (acceptee) {
            ASSERT_TRUE(connecte) << connecte.error().statut;
            EXPECT_TRUE((*connecte)->recevoir_type("eclairage")) << "salve initiale";
        } else {
            ASSERT_FALSE(connecte);
            EXPECT_EQ(connecte.error().statut, 403u);
            ++avertissements;
            EXPECT_TRUE(moteur->attendre_lignes_erreur(avertissements));
        }
    }
    // Accepted connections write nothing to standard error, so the total equals the refusals.
    EXPECT_EQ(moteur->lignes_erreur().size(), avertissements) << "une ligne par refus";
}

TEST_F(Connexion, NeSertQueLeWebSocketALaRacine) {
    lancer();
    // Any path other than the root is refused with 404.
    auto chemin = ClientWs::connecter(moteur->port(), Ouverture{.chemin = "/autre"});
    ASSERT_FALSE(chemin);
    EXPECT_EQ(chemin.error().statut, 404u);

    // A plain HTTP request, as a browser's address bar would make.
    namespace http = boost::beast::http;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket{io};
    socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), moteur->port()});
    // Beast encodes HTTP/1.1 as 11, and this GET carries no upgrade headers.
    http::request<http::empty_body> requete{http::verb::get, "/", 11};
    requete.set(http::field::host, "127.0.0.1");
    http::write(socket, requete);
    boost::beast::flat_buffer tampon;
    http::response<http::string_body> reponse;
    http::read(socket, tampon, reponse);
    EXPECT_EQ(reponse.result(), http::status::upgrade_required);

    // One standard-error line for the 404 and one for the plain request.
    EXPECT_TRUE(moteur->attendre_lignes_erreur(2));
    EXPECT_TRUE(client()) << "le moteur sert toujours";
}

// Events are not snapshots: each waits its turn, so a client that lets them pile up no longer
// reads and is cut off, while the others go on.
TEST_F(Connexion, UnClientQuiNeLitPlusEstCoupeSansGenerLesAutres) {
    Lancement lancement;
    // A 1 ms panel period produces events fast enough to pile up for the client that never reads.
    lancement.environnement["VD_MOTEUR_PERIODE_PANNEAU_MS"] = "1";
    lancer(lancement);
    auto muet = ClientWs::connecter(moteur->port(), Ouverture{.tampon_reception = 4096});
    ASSERT_TRUE(muet);
    auto c = client();
    ASSERT_TRUE(c);

    // The reading client is served on each turn while the loop waits up to 30 s for the engine's
    // first standard-error line, which marks the cut of the muted client.
    const auto limite = std::chrono::steady_clock::now() + 30s;
    while (moteur->lignes_erreur().empty() && std::chrono::steady_clock::now() < limite) {
        ASSERT_TRUE(c->recevoir_texte()) << "le client qui lit est servi";
    }
    // Exactly one line, because only the muted client is cut.
    ASSERT_EQ(moteur->lignes_erreur().size(), 1u);
    EXPECT_NE(moteur->lignes_erreur()[0].find("ne lit plus"), std::string::npos);
    EXPECT_EQ((*muet)->attendre_fermeture(), 0u) << "coupé, sans fermeture en règle";
    // Ten more events show that the reading client survives the cut.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(c->recevoir_type("event")) << "le client qui lit est toujours servi";
    }
}

// Uses the last non-loopback IPv4 address found. A refused connection there shows the engine
// listens on loopback only; the test is skipped when no such address exists.
TEST_F(Connexion, NEcouteQueSurLaBoucleLocale) {
    lancer();
    std::optional<boost::asio::ip::address_v4> autre;
    ifaddrs* liste = nullptr;
    ASSERT_EQ(::getifaddrs(&liste), 0);
    for (auto* i = liste; i != nullptr; i = i->ifa_next) {
        // ifa_addr may be null for some interfaces, and IPv6 addresses are not tried.
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET) {
            const auto* ip = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            // s_addr is in network order, while address_v4 built from an integer takes host order.
            const boost::asio::ip::address_v4 adresse{ntohl(ip->sin_addr.s_addr)};
            if (!adresse.is_loopback()) {
                autre = adresse;
            }
        }
    }
    ::freeifaddrs(liste);
    if (!autre) {
        GTEST_SKIP() << "aucune adresse IPv4 hors boucle locale sur cette machine";
    }
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket{io};
    boost::system::error_code erreur;
    socket.connect({*autre, moteur->port()}, erreur);
    EXPECT_EQ(erreur, boost::asio::error::connection_refused) << autre->to_string();
}

} // namespace
} // namespace vd::test
