// The engine's state and every change made to it: the interface's commands, the simulated
// simulator coming up, the simulated panel being plugged in and acting. Each change returns
// the messages that report it to every client; nothing here does input or output.
#pragma once

#include "engine/commande.hpp"
#include "engine/etat.hpp"
#include "engine/messages.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace vd::moteur {

using Messages = std::vector<Message>;

class Simulation {
  public:
    const EtatMoteur& etat() const { return etat_; }

    // What a client receives on connecting: "status", "sim", "panels", "eclairage".
    Messages etat_complet() const;

    // Applies an accepted command. Every command is echoed, even one that changes no value,
    // so a client can tell its command has been taken. The radio cannot be tuned before the
    // simulator is there: the error says so and nothing changes.
    std::expected<Messages, std::string> executer(const Commande& commande);

    // The simulated simulator connects; COM 1 starts at its initial frequencies.
    Messages connecter_simulateur();

    // The simulated COM radio panel is plugged in, or pulled out.
    Messages brancher_panneau();
    Messages debrancher_panneau();

    // The panel's next scripted action (knob up, knob up, TFR, and again): an "event" and the
    // new "sim". Nothing while no panel is plugged or the simulator is away.
    Messages agir_panneau();

  private:
    Messages echanger();
    Messages regler_standby(int khz);

    EtatMoteur etat_;
    std::size_t prochaine_action_ = 0;
};

} // namespace vd::moteur
