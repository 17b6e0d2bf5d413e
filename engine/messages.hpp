// The engine's messages to the interface, each one compact JSON object of a WebSocket text
// frame named by its `type`.
#pragma once

#include "engine/etat.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vd::moteur {

// "status": the engine's version and its demo flag, always set since the simulator is simulated.
std::string message_status();

// "sim": whether the simulator is connected and, when it is, the COM 1 frequencies
// (`com1` is null otherwise).
std::string message_sim(const EtatSimulateur& simulateur);

// "panels": every plugged panel.
std::string message_panneaux(const std::vector<Panneau>& panneaux);

// "eclairage": the three lighting fields.
std::string message_eclairage(const Eclairage& eclairage);

// "event": a panel acted; `khz` is the standby frequency after the action.
std::string message_evenement(std::string_view panneau, std::string_view genre, int khz);

} // namespace vd::moteur
