// The interface's commands and how a received text frame is read into one. Every command is
// one JSON object named by `cmd` that carries exactly its own fields; anything else is refused
// with the reason, and nothing of the engine's state is touched.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace vd::moteur {

struct Echanger {}; // "swap": the standby frequency becomes active and the active one standby
struct ReglerStandby {
    int khz;
};
struct ReglerRetro {
    int niveau;
};
struct ReglerEcran {
    int niveau;
};
struct ReglerEcranSuitRetro {
    bool suit;
};

using Commande =
    std::variant<Echanger, ReglerStandby, ReglerRetro, ReglerEcran, ReglerEcranSuitRetro>;

// Reads one text frame. The error is a short French reason fit for a log line; text taken
// from the frame appears in it quoted and cut short.
std::expected<Commande, std::string> lire_commande(std::string_view trame);

} // namespace vd::moteur
