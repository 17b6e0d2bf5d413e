// The engine's run: the server, the simulation's clock, and the ways it is told to end.
#pragma once

#include "engine/options.hpp"

namespace vd::moteur {

// Serves until "shutdown" or the end of standard input (when managed), or SIGINT or SIGTERM.
// Returns the process exit code: 0 after an orderly end, 1 when the port cannot be listened on.
int executer_moteur(const Options& options);

} // namespace vd::moteur
