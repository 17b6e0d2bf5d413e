// The engine's messages to the interface, each one compact JSON object of a WebSocket text
// frame named by its `type`.
#pragma once

#include "engine/etat.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vd::moteur {

// What a message tells. Every kind but "event" is a snapshot of one part of the state, which the
// next message of its kind makes obsolete; an "event" tells of one action and stands alone.
enum class Sorte : std::uint8_t { status, sim, panels, eclairage, event };

struct Message {
    Sorte sorte;
    std::string texte;
};

// "status": the engine's version and its demo flag, always set since the simulator is simulated.
Message message_status();

// "sim": whether the simulator is connected and, when it is, the COM 1 frequencies
// (`com1` is null otherwise).
Message message_sim(const EtatSimulateur& simulateur);

// "panels": every plugged panel.
Message message_panneaux(const std::vector<Panneau>& panneaux);

// "eclairage": the three lighting fields.
Message message_eclairage(const Eclairage& eclairage);

// "event": a panel acted; `khz` is the standby frequency after the action.
Message message_evenement(std::string_view panneau, std::string_view genre, int khz);

} // namespace vd::moteur
