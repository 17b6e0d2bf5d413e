/*
 * Builds each outgoing message as a Boost.JSON object whose first key is "type", fills it from the
 * engine's state, serializes it compactly and tags it with its `Sorte`, so that callers can tell
 * snapshots from events.
 */
#include "engine/messages.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace vd::moteur {

namespace json = boost::json;

namespace {

// Keys keep their insertion order, so each message reads type first.
json::object avec_type(std::string_view type) {
    json::object message;
    message["type"] = type;
    return message;
}

// `serialize` produces compact text with no whitespace, one object per frame.
Message fait(Sorte sorte, const json::object& message) {
    return {sorte, json::serialize(message)};
}

} // namespace

Message message_status() {
    auto message = avec_type("status");
    message["engine"] = VERSION_MOTEUR;
    message["mock"] = true;
    return fait(Sorte::status, message);
}

Message message_sim(const EtatSimulateur& simulateur) {
    auto message = avec_type("sim");
    message["connected"] = simulateur.connecte;
    // When the simulator is disconnected, `com1` is written as JSON null rather than left out, so
    // the key is present in every "sim" message.
    if (simulateur.connecte) {
        message["com1"] =
            json::object{{"active", simulateur.com1.active}, {"standby", simulateur.com1.standby}};
    } else {
        message["com1"] = nullptr;
    }
    return fait(Sorte::sim, message);
}

Message message_panneaux(const std::vector<Panneau>& panneaux) {
    json::array liste;
    for (const auto& panneau : panneaux) {
        // Each panel becomes one object with short keys ("fw", "proto"), and the panels are listed
        // in the order of the vector.
        liste.push_back(json::object{{"id", panneau.id},
                                     {"name", panneau.nom},
                                     {"type", panneau.type},
                                     {"fw", panneau.firmware},
                                     {"proto", panneau.protocole}});
    }
    auto message = avec_type("panels");
    message["panels"] = std::move(liste);
    return fait(Sorte::panels, message);
}

Message message_eclairage(const Eclairage& eclairage) {
    auto message = avec_type("eclairage");
    message["retro"] = eclairage.retro;
    message["ecran"] = eclairage.ecran;
    // The interface reads this key in camelCase, unlike the field it comes from.
    message["ecranSuitRetro"] = eclairage.ecran_suit_retro;
    return fait(Sorte::eclairage, message);
}

// The panel id and kind are copied as given; `khz` is a plain integer in kHz.
Message message_evenement(std::string_view panneau, std::string_view genre, int khz) {
    auto message = avec_type("event");
    message["panel"] = panneau;
    message["kind"] = genre;
    message["khz"] = khz;
    return fait(Sorte::event, message);
}

} // namespace vd::moteur
