#include "src/demarrage_auto.hpp"

#include "platform/core/app/host_handle.hpp"
#include "src/journal.hpp"

#include <fstream>
#include <memory>

namespace vd {

void init_demarrage_auto(const std::expected<std::filesystem::path, std::string>& dossier,
                         const desk::Autostart& demarrage) {
    if (!dossier)
        return; // no folder, nothing logged: the next launch tries again
    const std::filesystem::path marqueur = *dossier / MARQUEUR_DEMARRAGE_AUTO;
    std::error_code ec;
    // Anything at that path counts, a directory included; a path that cannot be examined
    // counts as absent.
    if (std::filesystem::symlink_status(marqueur, ec).type() != std::filesystem::file_type::not_found &&
        !ec)
        return;

    if (auto active = demarrage.enable(); active)
        journal::info("[app] d\u00e9marrage avec Windows activ\u00e9 (premier lancement)");
    else
        journal::erreur("[app] d\u00e9marrage avec Windows : {}", active.error());

    // Written after either outcome, so a failed registration is not tried at every launch;
    // failures here are ignored and the next launch simply runs this step again.
    std::filesystem::create_directories(*dossier, ec);
    std::ofstream(marqueur, std::ios::binary | std::ios::trunc);
}

void init_demarrage_auto(const desk::HostHandle& app) {
    auto* demarrage = app.state().try_get<std::shared_ptr<desk::Autostart>>();
    if (demarrage == nullptr || !*demarrage)
        return;
    init_demarrage_auto(app.paths().app_data_dir(), **demarrage);
}

} // namespace vd
