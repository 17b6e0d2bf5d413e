// Busy and idle clients: whatever other programs of this machine do with the engine's port, a
// client that reads stays served, and a new one gets in at once.
#include "tests/engine/avec_moteur.hpp"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <sys/resource.h>

#include <atomic>
#include <thread>

namespace vd::test {
namespace {

using Charge = AvecMoteur;
using Horloge = std::chrono::steady_clock;

// Sends `setStandby` back to back until `fin`, reading whatever comes back as it goes.
void inonder(std::uint16_t port, Horloge::time_point fin, std::atomic<long>& envoyees) {
    auto c = ClientWs::connecter(port);
    if (!c) {
        return;
    }
    const std::string commandes[] = {R"({"cmd":"setStandby","khz":118000})",
                                     R"({"cmd":"setStandby","khz":118025})"};
    for (long n = 0; Horloge::now() < fin; ++n) {
        const auto reste =
            std::chrono::duration_cast<std::chrono::milliseconds>(fin - Horloge::now() + 1ms);
        if (!(*c)->envoyer(commandes[n % 2], reste)) {
            return; // held back past the end: the engine paces this sender
        }
        ++envoyees;
    }
}

TEST_F(Charge, DeuxClientsQuiEnvoientSansArretNeCoupentPasCeluiQuiLit) {
    lancer();
    auto lecteur = client();
    ASSERT_TRUE(lecteur);
    constexpr int marque = 37; // a backlight level the flood never sets

    std::atomic<bool> arret{false};
    std::atomic<bool> marque_vue{false};
    std::atomic<long> lues{0};
    std::jthread lecture{[&] {
        while (!arret) {
            auto message = lecteur->recevoir(50ms);
            if (!message) {
                continue; // nothing yet, or the end, which the main thread checks
            }
            ++lues;
            if (message->at("type") == "eclairage" && message->at("retro") == marque) {
                marque_vue = true;
            }
        }
    }};

    std::atomic<long> envoyees{0};
    {
        const auto fin = Horloge::now() + 5s;
        std::jthread premier{[&] { inonder(moteur->port(), fin, envoyees); }};
        std::jthread second{[&] { inonder(moteur->port(), fin, envoyees); }};
    }
    EXPECT_GT(envoyees.load(), 1000) << "the flood was a flood";

    auto dernier = client();
    ASSERT_TRUE(dernier);
    dernier->envoyer(R"({"cmd":"setEclairage","retro":)" + std::to_string(marque) + "}");
    const auto limite = Horloge::now() + 10s;
    while (!marque_vue && Horloge::now() < limite) {
        std::this_thread::sleep_for(10ms);
    }
    arret = true;
    lecture.join();

    EXPECT_TRUE(marque_vue) << lues << " messages lus, " << envoyees << " commandes envoyées";
    EXPECT_FALSE(lecteur->attendre_fermeture(0ms)) << "le client qui lit est resté connecté";
    for (const auto& ligne : moteur->lignes_erreur()) {
        EXPECT_EQ(ligne.find("ne lit plus"), std::string::npos) << ligne;
    }
}

// Connections that never send their upgrade take a descriptor each: past a desktop's 1,024 the
// engine could accept nothing more until they timed out, tens of seconds later.
TEST_F(Charge, MilleCentConnexionsMuettesNeRetardentPasUnVraiClient) {
    constexpr std::size_t muettes = 1100;
    rlimit propre{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &propre), 0);
    if (propre.rlim_cur < 2 * muettes) {
        propre.rlim_cur = std::min<rlim_t>(propre.rlim_max, 4 * muettes);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &propre), 0);
    }
    if (propre.rlim_cur < muettes + 100) {
        GTEST_SKIP() << "ce test ne peut ouvrir que " << propre.rlim_cur << " descripteurs";
    }
    Lancement lancement;
    lancement.descripteurs_max = 1024;
    lancer(lancement);

    boost::asio::io_context io;
    const boost::asio::ip::tcp::endpoint adresse{boost::asio::ip::make_address_v4("127.0.0.1"),
                                                 moteur->port()};
    std::vector<boost::asio::ip::tcp::socket> sockets;
    sockets.reserve(muettes);
    for (std::size_t i = 0; i < muettes; ++i) {
        auto& s = sockets.emplace_back(io);
        boost::system::error_code erreur;
        s.connect(adresse, erreur);
        ASSERT_FALSE(erreur) << i << " : " << erreur.message();
    }

    const auto debut = Horloge::now();
    auto c = client();
    const auto duree = Horloge::now() - debut;
    ASSERT_TRUE(c);
    EXPECT_LT(duree, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(duree).count()
                         << " ms";
}

} // namespace
} // namespace vd::test
