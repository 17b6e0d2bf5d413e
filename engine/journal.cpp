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
    // Escaping never shortens a text, so the first `longueur_max` bytes are all that can show.
    const bool long_a_l_origine = texte.size() > longueur_max;
    // JSON escaping turns every control character (line feed, carriage return...) into a
    // visible escape; invalid UTF-8 from a cut in mid-character is kept as bytes.
    const std::string echappe =
        boost::json::serialize(boost::json::string(texte.substr(0, longueur_max)));
    std::string_view interieur{echappe};
    interieur = interieur.substr(1, interieur.size() - 2);
    // The cut is made on the escaped text, so the line's length is bounded whatever the text
    // holds; it falls between two escapes, and between two characters.
    std::size_t garde = 0;
    for (std::size_t i = 0; i < interieur.size();) {
        std::size_t pas = 1;
        if (interieur[i] == '\\') {
            pas = interieur[i + 1] == 'u' ? 6 : 2;
        } else {
            while (i + pas < interieur.size() &&
                   (static_cast<unsigned char>(interieur[i + pas]) & 0xC0) == 0x80) {
                ++pas;
            }
        }
        if (i + pas > longueur_max) {
            break;
        }
        i += pas;
        garde = i;
    }
    std::string cite = "\"";
    cite += interieur.substr(0, garde);
    if (long_a_l_origine || garde < interieur.size()) {
        cite += "…";
    }
    cite += '"';
    return cite;
}

} // namespace vd::moteur
