/*
 * Builds `Options` in three layers: built-in defaults, then environment variables, then
 * command-line arguments, so an option overrides its variable. The first invalid value ends the
 * parse with one error line, and that text is quoted with `citer`. Numbers are read with
 * `from_chars` and must use the whole text.
 */
#include "engine/options.hpp"

#include "engine/constantes.hpp"
#include "engine/journal.hpp"

#include <fmt/format.h>

#include <charconv>
#include <limits>

namespace vd::moteur {

namespace {

constexpr std::string_view USAGE = "options : --managed, --mock, --port N";

// The whole text must be a number from 0 to `max`: "", "12a" and "-1" are refused, as is "65536"
// with a `max` of 65535. `from_chars` accepts a leading minus sign, hence the check that the value
// is not negative.
std::optional<long long> nombre(std::string_view texte, long long max) {
    long long valeur = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    if (erreur != std::errc{} || fin != texte.data() + texte.size() || valeur < 0 || valeur > max) {
        return std::nullopt;
    }
    return valeur;
}

std::expected<std::uint16_t, std::string> lire_port(std::string_view texte,
                                                    std::string_view source) {
    if (auto port = nombre(texte, std::numeric_limits<std::uint16_t>::max())) {
        return static_cast<std::uint16_t>(*port);
    }
    // The value is quoted with `citer`, so a strange variable cannot split the error line.
    return std::unexpected(fmt::format("{} : port {} invalide (0 à 65535)", source, citer(texte)));
}

// An unset or empty variable keeps the default.
std::expected<std::chrono::milliseconds, std::string>
lire_delai(const LireVariable& variable, const char* nom, std::chrono::milliseconds defaut,
           std::chrono::milliseconds min = {}) {
    const auto texte = variable(nom);
    if (!texte || texte->empty()) {
        return defaut;
    }
    // The default minimum of 0 lets a period be zero, which means the panel never acts; the
    // summary period passes 1 ms instead, so "0" is refused there.
    if (auto ms = nombre(*texte, DELAI_MAX_REGLABLE.count()); ms && *ms >= min.count()) {
        return std::chrono::milliseconds{*ms};
    }
    return std::unexpected(fmt::format("{} : délai {} invalide ({} à {} ms)", nom, citer(*texte),
                                       min.count(), DELAI_MAX_REGLABLE.count()));
}

} // namespace

std::expected<Options, std::string> lire_options(std::span<const std::string_view> arguments,
                                                 const LireVariable& variable) {
    Options options{.gere = false,
                    .port = PORT_PAR_DEFAUT,
                    .delai_simulateur = DELAI_CONNEXION_SIMULATEUR,
                    .delai_panneau = DELAI_BRANCHEMENT_PANNEAU,
                    .periode_actions = PERIODE_ACTION_PANNEAU,
                    .periode_resumes = PERIODE_LIGNES_TUES};

    // The variable is read first, so a later --port overwrites it.
    if (const auto port = variable("VD_MOTEUR_PORT"); port && !port->empty()) {
        auto lu = lire_port(*port, "VD_MOTEUR_PORT");
        if (!lu) {
            return std::unexpected(lu.error());
        }
        options.port = *lu;
    }
    // The pairs hold pointers into `options`, so one loop reads each variable and writes its
    // field, using the field's current value as the default.
    for (auto [nom, delai] :
         {std::pair{"VD_MOTEUR_DELAI_SIM_MS", &options.delai_simulateur},
          std::pair{"VD_MOTEUR_DELAI_PANNEAU_MS", &options.delai_panneau},
          std::pair{"VD_MOTEUR_PERIODE_PANNEAU_MS", &options.periode_actions}}) {
        auto lu = lire_delai(variable, nom, *delai);
        if (!lu) {
            return std::unexpected(lu.error());
        }
        *delai = *lu;
    }
    // A summary per turn of the loop would be a flood of its own.
    auto resumes =
        lire_delai(variable, "VD_MOTEUR_PERIODE_RESUMES_MS", options.periode_resumes, 1ms);
    if (!resumes) {
        return std::unexpected(resumes.error());
    }
    options.periode_resumes = *resumes;

    // An index loop is used because "--port" consumes the argument that follows it.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto argument = arguments[i];
        if (argument == "--managed") {
            options.gere = true;
        } else if (argument == "--mock") {
            // Always in demo mode: there is no real simulator to talk to.
        } else if (argument == "--port" || argument.starts_with("--port=")) {
            std::string_view valeur;
            if (argument == "--port") {
                // "--port" as the last argument has no value and is an error.
                if (i + 1 == arguments.size()) {
                    return std::unexpected(fmt::format("--port sans valeur ; {}", USAGE));
                }
                // The next argument is taken as the value even if it starts with "--", and it then
                // fails as a port.
                valeur = arguments[++i];
            } else {
                // "--port=" with nothing after it leaves an empty value, which `nombre` refuses.
                valeur = argument.substr(std::string_view{"--port="}.size());
            }
            auto lu = lire_port(valeur, "--port");
            if (!lu) {
                return std::unexpected(lu.error());
            }
            options.port = *lu;
        } else {
            // Any other argument, a positional one included, is refused.
            return std::unexpected(fmt::format("option inconnue {} ; {}", citer(argument), USAGE));
        }
    }
    return options;
}

} // namespace vd::moteur
