// Measures the stand-in engine as the interface uses it, each figure beside the same measure
// of a minimal WebSocket server taken in the same run:
//  - command-to-echo latency, median over 10,000 round trips on loopback;
//  - commands per second whose effect reaches 10 clients, one of which sends the commands;
//  - time from "shutdown" on standard input to the end of the process, beside a forced kill.
#include "bench/engine/serveur_reference.hpp"
#include "tests/engine/pilote/client_ws.hpp"
#include "tests/engine/pilote/processus_moteur.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Horloge = std::chrono::steady_clock;
using vd::test::ClientWs;

constexpr int ALLERS_RETOURS = 10'000;
constexpr int ECHAUFFEMENT = 500;
constexpr int CLIENTS = 10;
// Each command of the throughput rounds tunes the standby frequency to a value of its own, so
// that any message tells how far the commands have gone: the engine may send a client only the
// newest state when several commands come before the client has read.
constexpr int COMMANDES_DEBIT = 18'000;
constexpr int KHZ_MIN = 118'000;
constexpr int TOURS_DEBIT = 3;
// Commands sent ahead of their echo: enough to keep every pipe busy.
constexpr int FENETRE = 200;
constexpr int ARRETS = 30;

// What the engine sends a new client before anything else; the reference sends nothing.
struct Cible {
    const char* nom;
    std::uint16_t port;
    int salve_initiale;
};

std::string commande(int i) {
    return R"({"cmd":"setEclairage","retro":)" + std::to_string(i % 101) + "}";
}

std::unique_ptr<ClientWs> connecter(const Cible& cible) {
    auto client = ClientWs::connecter(cible.port);
    if (!client) {
        throw std::runtime_error(std::string{"connexion impossible à "} + cible.nom);
    }
    for (int i = 0; i < cible.salve_initiale; ++i) {
        (*client)->recevoir_texte();
    }
    return std::move(*client);
}

std::string recevoir_ou_echouer(ClientWs& client) {
    auto texte = client.recevoir_texte(10s);
    if (!texte) {
        throw std::runtime_error("écho perdu");
    }
    return std::move(*texte);
}

std::string reglage(int n) {
    return R"({"cmd":"setStandby","khz":)" + std::to_string(KHZ_MIN + n) + "}";
}

// The number of the last command a message reports: the engine's "sim" ends with the standby
// frequency, the reference's echo with the command's own.
int numero(std::string_view texte) {
    const auto fin = texte.find_last_of("0123456789");
    const auto debut = texte.find_last_not_of("0123456789", fin);
    return std::stoi(std::string{texte.substr(debut + 1, fin - debut)}) - KHZ_MIN;
}

// Reads until the message of the last command.
void lire_jusqua_la_fin(ClientWs& client) {
    while (numero(recevoir_ou_echouer(client)) != COMMANDES_DEBIT - 1) {
    }
}

template <class D> double en_us(D duree) {
    return std::chrono::duration<double, std::micro>(duree).count();
}

double mediane(std::vector<double> valeurs) {
    std::nth_element(valeurs.begin(), valeurs.begin() + valeurs.size() / 2, valeurs.end());
    return valeurs[valeurs.size() / 2];
}

double aller_retour_us(ClientWs& client, int i) {
    const auto debut = Horloge::now();
    client.envoyer(commande(i));
    recevoir_ou_echouer(client);
    return en_us(Horloge::now() - debut);
}

// Round trips to the engine and to the reference alternate, so that both meet the same load
// of the machine and their ratio holds when it is busy.
std::pair<double, double> latences_medianes_us(const Cible& moteur, const Cible& reference) {
    auto client_moteur = connecter(moteur);
    auto client_reference = connecter(reference);
    std::vector<double> mesures_moteur;
    std::vector<double> mesures_reference;
    for (int i = 0; i < ECHAUFFEMENT + ALLERS_RETOURS; ++i) {
        const double m = aller_retour_us(*client_moteur, i);
        const double r = aller_retour_us(*client_reference, i);
        if (i >= ECHAUFFEMENT) {
            mesures_moteur.push_back(m);
            mesures_reference.push_back(r);
        }
    }
    return {mediane(std::move(mesures_moteur)), mediane(std::move(mesures_reference))};
}

double commandes_par_seconde(const Cible& cible) {
    std::vector<std::unique_ptr<ClientWs>> clients;
    for (int i = 0; i < CLIENTS; ++i) {
        clients.push_back(connecter(cible));
    }
    const auto debut = Horloge::now();
    std::vector<std::jthread> lecteurs;
    for (int i = 1; i < CLIENTS; ++i) {
        lecteurs.emplace_back([&client = *clients[i]] { lire_jusqua_la_fin(client); });
    }
    auto& emetteur = *clients[0];
    int vu = -1;
    for (int n = 0; n < COMMANDES_DEBIT; ++n) {
        emetteur.envoyer(reglage(n));
        while (n - vu > FENETRE) {
            vu = numero(recevoir_ou_echouer(emetteur));
        }
    }
    if (vu != COMMANDES_DEBIT - 1) {
        lire_jusqua_la_fin(emetteur);
    }
    lecteurs.clear();
    const double secondes = std::chrono::duration<double>(Horloge::now() - debut).count();
    return CLIENTS * static_cast<double>(COMMANDES_DEBIT) / secondes;
}

// Median time from the stop request to the reaped process, with one client connected.
double arret_median_ms(bool par_shutdown) {
    std::vector<double> mesures;
    for (int i = 0; i < ARRETS; ++i) {
        auto moteur = vd::test::ProcessusMoteur::lancer();
        if (!moteur) {
            throw std::runtime_error(moteur.error());
        }
        auto client = connecter({"moteur", (*moteur)->port(), 4});
        // The client answers the close frame at once, as a browser does.
        const std::jthread fermeture{[&client] { client->attendre_fermeture(5s); }};
        const auto debut = Horloge::now();
        par_shutdown ? (*moteur)->ecrire_entree("shutdown\n") : (*moteur)->signaler(SIGKILL);
        if (!(*moteur)->attendre_fin(5s)) {
            throw std::runtime_error("le moteur ne s'arrête pas");
        }
        mesures.push_back(en_us(Horloge::now() - debut) / 1000.0);
    }
    return mediane(std::move(mesures));
}

} // namespace

int main() {
    try {
        auto moteur = vd::test::ProcessusMoteur::lancer();
        if (!moteur) {
            throw std::runtime_error(moteur.error());
        }
        const vd::mesure::ServeurReference reference;
        const Cible cible_moteur{"moteur", (*moteur)->port(), 4};
        const Cible cible_reference{"référence", reference.port(), 0};

        const auto [latence_moteur, latence_reference] =
            latences_medianes_us(cible_moteur, cible_reference);
        std::printf("latence commande -> écho, médiane sur %d allers-retours : moteur %.1f µs, "
                    "référence %.1f µs (x%.2f)\n",
                    ALLERS_RETOURS, latence_moteur, latence_reference,
                    latence_moteur / latence_reference);

        // Alternating rounds, the median of each, for the same reason.
        std::vector<double> debits_moteur;
        std::vector<double> debits_reference;
        for (int tour = 0; tour < TOURS_DEBIT; ++tour) {
            debits_moteur.push_back(commandes_par_seconde(cible_moteur));
            debits_reference.push_back(commandes_par_seconde(cible_reference));
        }
        const double debit_moteur = mediane(debits_moteur);
        const double debit_reference = mediane(debits_reference);
        std::printf("commandes reçues par seconde (effets parvenus à chaque client), %d clients, "
                    "%d commandes, médiane de %d tours : moteur %.0f, référence %.0f (x%.2f)\n",
                    CLIENTS, COMMANDES_DEBIT, TOURS_DEBIT, debit_moteur, debit_reference,
                    debit_moteur / debit_reference);

        const double arret = arret_median_ms(true);
        const double mise_a_mort = arret_median_ms(false);
        std::printf("fin après \"shutdown\", médiane sur %d arrêts, un client connecté : %.2f ms, "
                    "fin forcée (SIGKILL) %.2f ms\n",
                    ARRETS, arret, mise_a_mort);
        return 0;
    } catch (const std::exception& erreur) {
        std::fprintf(stderr, "mesure impossible : %s\n", erreur.what());
        return 1;
    }
}
