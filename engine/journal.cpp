#include "engine/journal.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include <cstdio>
#include <mutex>

namespace vd::moteur {

namespace {

// The standard-input watcher may write from its own thread; a line is written whole.
std::mutex verrou_sorties;

void ecrire_ligne(std::FILE* flux, std::string_view ligne) {
    std::lock_guard garde{verrou_sorties};
    // A write can fail once the host has gone; the engine carries on regardless.
    std::fwrite(ligne.data(), 1, ligne.size(), flux);
    std::fputc('\n', flux);
    std::fflush(flux);
}

} // namespace

void ecrire_progression(std::string_view ligne) {
    ecrire_ligne(stdout, ligne);
}

void ecrire_avertissement(std::string_view ligne) {
    ecrire_ligne(stderr, ligne);
}

std::string citer(std::string_view texte, std::size_t longueur_max) {
    const bool coupe = texte.size() > longueur_max;
    if (coupe) {
        texte = texte.substr(0, longueur_max);
    }
    // JSON escaping turns every control character (line feed, carriage return...) into a
    // visible escape; invalid UTF-8 from a cut in mid-character is kept as bytes.
    std::string cite = boost::json::serialize(boost::json::string(texte));
    if (coupe) {
        cite.insert(cite.size() - 1, "…");
    }
    return cite;
}

} // namespace vd::moteur
