/*
 * Turns the context constants into the host's configuration record and its package identity.
 * construire_configuration sets the product name, version and identifier, one hidden undecorated
 * window, the build settings and the bundle, and construire_identite parses the version as a
 * semantic version. A constant that does not parse ends in desk::fail_unchecked with the parser's
 * message.
 */
#include "config/contexte/configuration.hpp"

#include "platform/core/context/fatal_error.hpp"
#include "platform/core/context/package_identity.hpp"

namespace vd {

desk::HostConfiguration construire_configuration(const ConstantesContexte& constantes) {
    desk::HostConfiguration config;
    config.product_name = std::string(NOM_PRODUIT);
    config.version = std::string(constantes.version);
    config.identifier = std::string(IDENTIFIANT);

    desk::WindowDefinition fenetre;
    fenetre.label = "main";
    fenetre.url = desk::AppPath{"index.html"};
    fenetre.title = std::string(NOM_PRODUIT);
    // The window is fixed at 460 by 640, since it is not resizable.
    fenetre.width = 460;
    fenetre.height = 640;
    fenetre.resizable = false;
    fenetre.visible = false; // shown by the set-up step unless started "--minimized"
    fenetre.decorations = false; // the page draws its own title bar
    config.app.windows.push_back(std::move(fenetre));

    // The address is parsed each time the record is built, so a malformed url_developpement stops
    // start-up here.
    auto url = desk::parse_url(constantes.url_developpement);
    if (!url)
        desk::fail_unchecked("ParseError(\"" + url.error() + "\")");
    config.build.dev_url = std::move(*url);
    config.build.frontend_dist = std::filesystem::path("../dist");
    config.build.embed_frontend = true;

    config.bundle.icons = {"icons/icon.ico", "icons/32x32.png", "icons/128x128.png"};
    config.bundle.external_binaries = std::vector<std::string>{"binaries/vantorel_dudivu_moteur"};
    return config;
}

desk::PackageIdentity construire_identite(const ConstantesContexte& constantes) {
    // A copy of its own: the version text is released once it has been read.
    const std::string texte(constantes.version);
    // The parse error is turned into text with desk::to_string before it is reported.
    auto version = desk::parse_semver(texte);
    if (!version)
        desk::fail_unchecked(desk::to_string(version.error()));
    return desk::PackageIdentity{
        .name = std::string(NOM_PRODUIT),
        .version = std::move(*version),
        .authors = "",
        .description = DESCRIPTION,
        .package_name = NOM_PAQUET,
    };
}

} // namespace vd
