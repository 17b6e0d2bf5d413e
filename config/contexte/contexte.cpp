/*
 * Builds the application context on a thread of its own, with a chosen stack size.
 * construire_contexte assembles the configuration, identity, icon, permissions and embedded file
 * table. fil_contexte turns a desk::FatalError into an error string. obtenir_contexte runs
 * fil_contexte on a thread it joins at once, and ends the process with code 101 if the thread
 * cannot start or construction fails.
 */
#include "config/contexte/contexte.hpp"

#include "config/contexte/configuration.hpp"
#include "config/permissions/permissions.hpp"
#include "platform/core/context/fatal_error.hpp"
#include "platform/core/context/thread.hpp"
#include "platform/core/resources/default_window_icon.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vd {

desk::ApplicationContext construire_contexte(desk::EmbeddedFileTable table,
                                             const ConstantesContexte& constantes) {
    desk::HostConfiguration configuration = construire_configuration(constantes);
    // The table is moved to the heap, so the context owns it through the assets pointer.
    auto fichiers = std::make_unique<desk::EmbeddedFileTable>(std::move(table));
    std::optional<desk::Image> icone = desk::load_default_window_icon();
    desk::PackageIdentity identite = construire_identite(constantes);
    desk::PermissionCatalogue catalogue = construire_catalogue();
    // Grants are keyed to the window pattern. With the default constants this is "main", the label
    // of the only window set in construire_configuration.
    desk::PermissionTable permissions = construire_table(constantes.motif_fenetre);
    desk::PermissionAuthority autorite =
        desk::PermissionAuthority::build(std::move(catalogue), std::move(permissions));

    return desk::ApplicationContext{
        .configuration = std::move(configuration),
        .package_info = std::move(identite),
        .icon_file = std::nullopt,
        .default_window_icon = std::move(icone),
        .second_image = std::nullopt,
        .authority = std::move(autorite),
        .assets = std::move(fichiers),
        .global_scripts = std::nullopt,
    };
}

// Only desk::FatalError is caught here, so any other exception still leaves the thread body.
ResultatContexte fil_contexte(desk::EmbeddedFileTable table, const ConstantesContexte& constantes) {
    try {
        return construire_contexte(std::move(table), constantes);
    } catch (const desk::FatalError& failure) {
        return std::unexpected(std::string(failure.what()));
    }
}

desk::ApplicationContext obtenir_contexte(desk::EmbeddedFileTable table,
                                          const ConstantesContexte& constantes, std::size_t pile) {
    std::optional<ResultatContexte> resultat;
    auto lance = desk::run_on_thread_and_join(
        NOM_FIL_CONTEXTE, pile,
        [&] { resultat.emplace(fil_contexte(std::move(table), constantes)); });
    if (!lance) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", lance.error().c_str());
        std::fflush(stderr);
        // std::_Exit ends the process at once, without atexit handlers or static destructors. The
        // flush above is what gets the message out first.
        std::_Exit(101);
    }
    if (!resultat->has_value()) {
        std::fprintf(stderr, "thread '%s' failed: %s\n", NOM_FIL_CONTEXTE,
                     resultat->error().c_str());
        std::fprintf(stderr, "le contexte de l'application a \xC3\xA9" "chou\xC3\xA9"
                             " pendant sa cr\xC3\xA9" "ation\n");
        std::fflush(stderr);
        std::_Exit(101);
    }
    // The first * opens the optional and the second opens the expected. The check above has shown
    // that the expected holds a value.
    return std::move(**resultat);
}

} // namespace vd
