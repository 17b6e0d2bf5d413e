// Feeds arbitrary frames to the engine's command reader and holds it to its promises: a command
// it accepts carries values within their bounds, and a refusal is one short line with every
// C0 control character escaped, whatever the frame held.
#include "engine/commande.hpp"
#include "engine/constantes.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

namespace {

// The longest reason: fixed words around at most two quoted texts, each cut to 60 bytes.
constexpr std::size_t RAISON_MAX = 200;

void exiger(bool condition, const char* quoi) {
    if (!condition) {
        std::fprintf(stderr, "promesse rompue : %s\n", quoi);
        std::abort();
    }
}

template <class... F> struct Visiteur : F... { using F::operator()...; };

bool niveau_valide(int niveau) {
    return niveau >= vd::moteur::NIVEAU_MIN && niveau <= vd::moteur::NIVEAU_MAX;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    const std::string_view trame{reinterpret_cast<const char*>(donnees), taille};
    const auto commande = vd::moteur::lire_commande(trame);
    if (!commande) {
        const auto& raison = commande.error();
        exiger(!raison.empty() && raison.size() <= RAISON_MAX, "une raison courte");
        for (unsigned char c : raison) {
            // Line feeds, carriage returns and the other C0 controls could split the line or
            // move the cursor of whoever reads the log in a terminal.
            exiger(c >= 0x20, "aucun caractère de contrôle dans la raison");
        }
        return 0;
    }
    std::visit(Visiteur{
                   [](const vd::moteur::Echanger&) {},
                   [](const vd::moteur::ReglerStandby& c) {
                       exiger(c.khz >= vd::moteur::KHZ_MIN && c.khz <= vd::moteur::KHZ_MAX,
                              "une fréquence dans la bande");
                   },
                   [](const vd::moteur::ReglerRetro& c) {
                       exiger(niveau_valide(c.niveau), "un niveau de rétroéclairage valide");
                   },
                   [](const vd::moteur::ReglerEcran& c) {
                       exiger(niveau_valide(c.niveau), "un niveau d'écran valide");
                   },
                   [](const vd::moteur::ReglerEcranSuitRetro&) {},
               },
               *commande);
    return 0;
}
