// The engine's own lines: progress on standard output, warnings on standard error. The host
// reads both streams line by line and writes them to its log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vd::moteur {

// Writes one line to standard output and flushes it at once, so the host sees it as it happens.
void ecrire_progression(std::string_view ligne);

// Writes one line to standard error and flushes it at once.
void ecrire_avertissement(std::string_view ligne);

// Quotes text that came from a client for a log line: control characters are escaped (no line
// of ours can be split or forged), and the escaped text is cut to at most `longueur_max` bytes,
// ending with "…" when it was cut.
std::string citer(std::string_view texte, std::size_t longueur_max = 60);

} // namespace vd::moteur
