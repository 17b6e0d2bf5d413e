#include "engine/commande.hpp"

#include "engine/constantes.hpp"
#include "engine/journal.hpp"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace vd::moteur {

namespace json = boost::json;

namespace {

using Resultat = std::expected<Commande, std::string>;

const std::array CHAMPS_ECLAIRAGE{std::string_view{"retro"}, std::string_view{"ecran"},
                                  std::string_view{"ecranSuitRetro"}};

// A command names its parameters exactly; a stray key means a client we do not understand.
std::expected<void, std::string> seulement(const json::object& objet, std::string_view nom,
                                           std::initializer_list<std::string_view> permis) {
    for (const auto& [cle, _] : objet) {
        if (cle != "cmd" && std::find(permis.begin(), permis.end(), cle) == permis.end()) {
            return std::unexpected(fmt::format("champ inattendu {} pour {}", citer(cle), nom));
        }
    }
    return {};
}

// An integer field within [min, max]. A JSON number with a fraction or exponent is refused
// even when its value is whole: the interface always sends plain integers.
std::expected<int, std::string> entier(const json::object& objet, std::string_view cle, int min,
                                       int max) {
    const auto* valeur = objet.if_contains(cle);
    if (valeur == nullptr) {
        return std::unexpected(fmt::format("champ {} absent", cle));
    }
    if (!valeur->is_int64() && !valeur->is_uint64()) {
        return std::unexpected(fmt::format("champ {} qui n'est pas un entier", cle));
    }
    // Boost.JSON keeps an integer unsigned only beyond the signed range, so far out of bounds.
    const bool dans_bornes =
        valeur->is_int64() && valeur->get_int64() >= min && valeur->get_int64() <= max;
    if (!dans_bornes) {
        return std::unexpected(
            fmt::format("{} = {} hors de {} à {}", cle, json::serialize(*valeur), min, max));
    }
    return static_cast<int>(valeur->get_int64());
}

// The command of type C carrying the value read, or the reason it could not be read.
template <class C> Resultat avec_valeur(const std::expected<int, std::string>& valeur) {
    if (!valeur) {
        return std::unexpected(valeur.error());
    }
    return C{*valeur};
}

Resultat lire_echange(const json::object& objet) {
    if (auto ok = seulement(objet, "swap", {}); !ok) {
        return std::unexpected(ok.error());
    }
    return Echanger{};
}

Resultat lire_standby(const json::object& objet) {
    if (auto ok = seulement(objet, "setStandby", {"khz"}); !ok) {
        return std::unexpected(ok.error());
    }
    return avec_valeur<ReglerStandby>(entier(objet, "khz", KHZ_MIN, KHZ_MAX));
}

Resultat lire_eclairage(const json::object& objet) {
    if (auto ok = seulement(objet, "setEclairage", {"retro", "ecran", "ecranSuitRetro"}); !ok) {
        return std::unexpected(ok.error());
    }
    // One control, one field: a command that mixes them would say nothing about which wins.
    const auto presents = std::count_if(CHAMPS_ECLAIRAGE.begin(), CHAMPS_ECLAIRAGE.end(),
                                        [&](std::string_view cle) { return objet.contains(cle); });
    if (presents != 1) {
        return std::unexpected(
            "setEclairage doit porter exactement un champ parmi retro, ecran, ecranSuitRetro");
    }
    if (objet.contains("retro")) {
        return avec_valeur<ReglerRetro>(entier(objet, "retro", NIVEAU_MIN, NIVEAU_MAX));
    }
    if (objet.contains("ecran")) {
        return avec_valeur<ReglerEcran>(entier(objet, "ecran", NIVEAU_MIN, NIVEAU_MAX));
    }
    const auto& suit = objet.at("ecranSuitRetro");
    if (!suit.is_bool()) {
        return std::unexpected("champ ecranSuitRetro qui n'est pas un booléen");
    }
    return ReglerEcranSuitRetro{suit.get_bool()};
}

} // namespace

std::expected<Commande, std::string> lire_commande(std::string_view trame) {
    std::error_code erreur;
    const json::value valeur = json::parse(trame, erreur);
    if (erreur) {
        return std::unexpected(fmt::format("JSON invalide ({})", erreur.message()));
    }
    const auto* objet = valeur.if_object();
    if (objet == nullptr) {
        return std::unexpected("pas un objet JSON");
    }
    const auto* cmd = objet->if_contains("cmd");
    if (cmd == nullptr) {
        return std::unexpected("champ cmd absent");
    }
    if (!cmd->is_string()) {
        return std::unexpected("champ cmd qui n'est pas un texte");
    }
    const std::string_view nom = cmd->get_string();
    if (nom == "swap") {
        return lire_echange(*objet);
    }
    if (nom == "setStandby") {
        return lire_standby(*objet);
    }
    if (nom == "setEclairage") {
        return lire_eclairage(*objet);
    }
    return std::unexpected(fmt::format("commande inconnue {}", citer(nom)));
}

} // namespace vd::moteur
