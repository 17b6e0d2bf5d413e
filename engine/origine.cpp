/*
 * Decides whether a WebSocket upgrade's Origin header names a page served from this machine. The
 * text is split at "://" and its scheme is checked for shape only. The rest is lowercased, so host
 * names compare without regard to case. The host is then cut from an optional port and matched
 * against fixed loopback names.
 */
#include "engine/origine.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace vd::moteur {

namespace {

// Lowercases byte by byte; passing each byte through unsigned char keeps bytes above 127 from
// reaching std::tolower as negative values.
std::string en_minuscules(std::string_view texte) {
    std::string resultat{texte};
    std::transform(resultat.begin(), resultat.end(), resultat.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return resultat;
}

bool schema_valide(std::string_view schema) {
    return !schema.empty() && std::isalpha(static_cast<unsigned char>(schema.front())) &&
           std::all_of(schema.begin(), schema.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '+' || c == '-' || c == '.';
           });
}

bool port_valide(std::string_view port) {
    return !port.empty() && port.size() <= 5 &&
           std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Names that always mean this machine; ".localhost" subdomains resolve to loopback in browsers.
bool hote_local(const std::string& hote) {
    constexpr std::string_view suffixe = ".localhost";
    const bool sous_domaine = hote.size() > suffixe.size() && hote.ends_with(suffixe) &&
                              std::all_of(hote.begin(), hote.end(), [](unsigned char c) {
                                  return std::isalnum(c) || c == '-' || c == '.';
                              });
    return hote == "localhost" || hote == "127.0.0.1" || hote == "[::1]" || sous_domaine;
}

} // namespace

bool origine_acceptee(std::optional<std::string_view> origine) {
    if (!origine) {
        return true;
    }
    // An origin is exactly "scheme://host" or "scheme://host:port", nothing after.
    const auto separateur = origine->find("://");
    if (separateur == std::string_view::npos || !schema_valide(origine->substr(0, separateur))) {
        return false;
    }
    const std::string autorite = en_minuscules(origine->substr(separateur + 3));
    // A bracketed host ends just after its ']', and with no ']' npos + 1 wraps to 0. Otherwise the
    // last ':' starts the port, so "localhost:5173" gives host "localhost". npos means there is no
    // port, and the whole authority is the host.
    const auto fin_hote = autorite.starts_with('[') ? autorite.find(']') + 1 : autorite.rfind(':');
    if (fin_hote == 0) {
        return false; // an opening bracket without its closing one
    }
    std::string hote = autorite.substr(0, fin_hote);
    // Anything after the host must be ':' and then one to five digits, so "[::1]x" is refused
    // here; "localhost/x" has no ':' and fails as a host instead.
    if (fin_hote != std::string::npos && fin_hote < autorite.size()) {
        if (autorite[fin_hote] != ':' ||
            !port_valide(std::string_view{autorite}.substr(fin_hote + 1))) {
            return false;
        }
    }
    return hote_local(hote);
}

} // namespace vd::moteur
