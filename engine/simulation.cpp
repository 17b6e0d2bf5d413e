/*
 * Holds the engine's state and turns each change into the messages that report it. Public entry
 * points check their preconditions, change etat_ and return the messages concerned; an empty list
 * means nothing changed. echanger and regler_standby are shared by the interface's commands and
 * the scripted panel. Besides etat_, the class keeps only prochaine_action_, its position in the
 * panel's three-step script.
 */
#include "engine/simulation.hpp"

#include "engine/messages.hpp"

#include <array>
#include <utility>

namespace vd::moteur {

namespace {

enum class ActionPanneau { MoletteHaut, Transfert };

constexpr std::array SCENARIO_PANNEAU{ActionPanneau::MoletteHaut, ActionPanneau::MoletteHaut,
                                      ActionPanneau::Transfert};

// One knob notch up, wrapping from the top of the band to its bottom as the panel does.
int cran_au_dessus(int khz) {
    const int suivant = khz + PAS_MOLETTE_KHZ;
    return suivant > KHZ_MAX ? KHZ_MIN : suivant;
}

// Merges the lambdas into one overload set for std::visit; the template arguments are deduced from
// the aggregate's initializers.
template <class... F> struct Visiteur : F... { using F::operator()...; };

} // namespace

Messages Simulation::etat_complet() const {
    return {message_status(), message_sim(etat_.simulateur), message_panneaux(etat_.panneaux),
            message_eclairage(etat_.eclairage)};
}

Messages Simulation::echanger() {
    auto& com1 = etat_.simulateur.com1;
    std::swap(com1.active, com1.standby);
    return {message_sim(etat_.simulateur)};
}

Messages Simulation::regler_standby(int khz) {
    etat_.simulateur.com1.standby = khz;
    return {message_sim(etat_.simulateur)};
}

std::expected<Messages, std::string> Simulation::executer(const Commande& commande) {
    // The radio check comes before the visit, so a refused command changes nothing. Lighting
    // commands pass without a simulator.
    const bool radio = std::holds_alternative<Echanger>(commande) ||
                       std::holds_alternative<ReglerStandby>(commande);
    if (radio && !etat_.simulateur.connecte) {
        return std::unexpected("simulateur non connecté, pas de radio à régler");
    }
    auto& eclairage = etat_.eclairage;
    // Each branch returns the full message of the part it touched, even when the value was already
    // the one asked for.
    return std::visit(Visiteur{
                          [&](const Echanger&) { return echanger(); },
                          [&](const ReglerStandby& c) { return regler_standby(c.khz); },
                          [&](const ReglerRetro& c) {
                              eclairage.retro = c.niveau;
                              return Messages{message_eclairage(eclairage)};
                          },
                          [&](const ReglerEcran& c) {
                              eclairage.ecran = c.niveau;
                              return Messages{message_eclairage(eclairage)};
                          },
                          [&](const ReglerEcranSuitRetro& c) {
                              eclairage.ecran_suit_retro = c.suit;
                              return Messages{message_eclairage(eclairage)};
                          },
                      },
                      commande);
}

Messages Simulation::connecter_simulateur() {
    // A second connection leaves COM 1 as it is and reports nothing; only the first resets it to
    // Com1{}.
    if (etat_.simulateur.connecte) {
        return {};
    }
    etat_.simulateur = EtatSimulateur{.connecte = true, .com1 = Com1{}};
    return {message_sim(etat_.simulateur)};
}

Messages Simulation::brancher_panneau() {
    // There is at most one panel, so plugging it in again reports nothing.
    if (!etat_.panneaux.empty()) {
        return {};
    }
    etat_.panneaux.push_back(Panneau{.id = std::string{PANNEAU_PORT_USB},
                                     .nom = std::string{PANNEAU_NOM},
                                     .type = std::string{PANNEAU_TYPE},
                                     .firmware = std::string{PANNEAU_FIRMWARE},
                                     .protocole = PANNEAU_PROTOCOLE});
    return {message_panneaux(etat_.panneaux)};
}

Messages Simulation::debrancher_panneau() {
    if (etat_.panneaux.empty()) {
        return {};
    }
    etat_.panneaux.clear();
    return {message_panneaux(etat_.panneaux)};
}

Messages Simulation::agir_panneau() {
    if (etat_.panneaux.empty() || !etat_.simulateur.connecte) {
        return {};
    }
    const auto action = SCENARIO_PANNEAU[prochaine_action_];
    // The script advances only when an action runs, taking indices 0, 1, 2 and then 0 again.
    prochaine_action_ = (prochaine_action_ + 1) % SCENARIO_PANNEAU.size();

    // The panel reports its action at once; the simulator's new frequencies follow.
    const auto& com1 = etat_.simulateur.com1;
    const bool transfert = action == ActionPanneau::Transfert;
    // This runs before the event is built. Since com1 refers to the live state, the event carries
    // the standby after the change: the next notch, or after a transfer the former active
    // frequency.
    auto sim = transfert ? echanger() : regler_standby(cran_au_dessus(com1.standby));
    Messages messages{message_evenement(etat_.panneaux.front().id,
                                        transfert ? GENRE_TRANSFERT : GENRE_MOLETTE, com1.standby)};
    // The event comes first, followed by the sim message from the change.
    messages.insert(messages.end(), sim.begin(), sim.end());
    return messages;
}

} // namespace vd::moteur
