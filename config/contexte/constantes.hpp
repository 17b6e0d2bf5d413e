// The constant texts that the context reads when it is built. Everything else in the context
// is written in place; these three are parsed, so a bad one stops the program at start-up.
#pragma once

#include <cstddef>
#include <string_view>

namespace vd {

struct ConstantesContexte {
    std::string_view version;        // read as a semantic version
    std::string_view url_developpement; // the interface's development server, read as a URL
    std::string_view motif_fenetre;  // the window label pattern of every permission grant
};

inline constexpr ConstantesContexte CONSTANTES{
    .version = "0.2.0",
    .url_developpement = "http://localhost:1430/",
    .motif_fenetre = "main",
};

inline constexpr std::string_view NOM_PRODUIT = "Vantorel Dudivu";
inline constexpr std::string_view IDENTIFIANT = "com.vantorel.dudivu";
inline constexpr std::string_view DESCRIPTION = "Vantorel Dudivu \u2014 hub des panneaux avion";
inline constexpr std::string_view NOM_PAQUET = "vantorel-dudivu";

// The context thread's stack: 8 MiB.
inline constexpr std::size_t PILE_CONTEXTE = 8 * 1024 * 1024;
inline constexpr const char* NOM_FIL_CONTEXTE = "creer-contexte";

} // namespace vd
