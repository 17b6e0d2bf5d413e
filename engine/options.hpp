// How the engine is asked to run: its command line, and environment variables that move its
// port and speed up its simulation (for tests, which run several engines at once).
//
//   --managed          the host manages the engine: "shutdown" or the end of standard input
//                      ends it; without it, only SIGINT or SIGTERM do
//   --mock             accepted for compatibility; the simulator is always simulated here
//   --port N           listen on 127.0.0.1:N (0: a free port, printed at start)
//
//   VD_MOTEUR_PORT                 same as --port (the option wins)
//   VD_MOTEUR_DELAI_SIM_MS         delay before the simulator connects
//   VD_MOTEUR_DELAI_PANNEAU_MS     delay before the panel is plugged in
//   VD_MOTEUR_PERIODE_PANNEAU_MS   period of the panel's own actions (0: it never acts)
//   VD_MOTEUR_PERIODE_RESUMES_MS   how often the lines of clients left out are summed up
//                                  (1 or more; tests shorten it to see the summaries)
//
// SIGUSR1 pulls the simulated panel out, SIGUSR2 plugs it in (again).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vd::moteur {

struct Options {
    bool gere = false;
    std::uint16_t port;
    std::chrono::milliseconds delai_simulateur;
    std::chrono::milliseconds delai_panneau;
    std::chrono::milliseconds periode_actions; // zero: the panel never acts on its own
    std::chrono::milliseconds periode_resumes;
};

// Reads an environment variable; nothing when it is not set.
using LireVariable = std::function<std::optional<std::string>(const char* nom)>;

// The arguments exclude the program name. The error is one line naming the faulty option or
// variable.
std::expected<Options, std::string> lire_options(std::span<const std::string_view> arguments,
                                                 const LireVariable& variable);

} // namespace vd::moteur
