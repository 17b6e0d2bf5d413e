#include "src/lib.hpp"

#include "config/contexte/contexte.hpp"
#include "config/fichiers/fichiers.hpp"
#include "platform/core/app/application.hpp"
#include "platform/core/app/fatal.hpp"
#include "platform/core/app/menu.hpp"
#include "platform/core/app/services/log_service.hpp"
#include "platform/core/app/services/process_service.hpp"
#include "platform/core/app/tray.hpp"
#include "platform/core/autostart/autostart_service.hpp"
#include "platform/core/process/child_processes.hpp"
#include "platform/core/runtime/async_runtime.hpp"
#include "platform/core/single_instance/single_instance_service.hpp"
#include "platform/linux/gtk/gtk_backend.hpp"
#include "src/demarrage_auto.hpp"
#include "src/journal.hpp"
#include "src/moteur.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vd {

namespace {

constexpr std::string_view NOM_PROGRAMME = "vantorel-dudivu";
constexpr std::string_view BASE_JOURNAL = "vantorel-dudivu";
constexpr std::uint64_t TAILLE_MAX_JOURNAL = 2'000'000;

[[noreturn]] void echec_lancement(const std::string& erreur) {
    desk::fail_fatally("erreur au lancement de Vantorel Dudivu: " + erreur);
}

std::unique_ptr<desk::LogService> service_journal() {
    desk::log::FileLogService journal;
    journal.base_name(std::string(BASE_JOURNAL))
        .max_level(desk::log::LevelFilter::Info)
        .time_zone(desk::log::TimeZone::Local)
        .max_file_size(TAILLE_MAX_JOURNAL)
        .rotation(desk::log::Rotation::KeepOne);
    return std::make_unique<desk::LogService>(std::move(journal));
}

} // namespace

void run() {
    desk::AppBuilder builder;
    builder.service(desk::single_instance::SingleInstanceService::on_this_platform(
        [](const desk::HostHandle& app, std::vector<std::string> arguments, std::string dossier) {
            sur_seconde_instance(app, std::move(arguments), std::move(dossier));
        }));
    builder.service(service_journal());

    auto runtime = std::make_shared<desk::AsyncRuntime>();
    auto processus = desk::make_child_processes(*runtime);
    builder.runtime(runtime).processes(processus);
    builder.service(std::make_unique<desk::ChildProcessService>(processus));

    desk::AutostartService::Builder demarrage;
    demarrage.name(std::string(NOM_ENTREE_DEMARRAGE)).arg(std::string(ARGUMENT_MINIMISE));
    builder.service(demarrage.build());

    builder.setup(init_application);
    builder.on_window_event(sur_evenement_fenetre);

    desk::ApplicationContext contexte = obtenir_contexte(table_fichiers_embarques());

    auto backend = desk::gtk::make_backend(std::string(NOM_PROGRAMME));
    if (!backend)
        echec_lancement(backend.error());
    auto application = std::move(builder).build(std::move(contexte), std::move(*backend));
    if (!application) {
        if (application.error().kind == desk::BuildStop::Kind::HandedOver)
            std::exit(0);
        echec_lancement(application.error().error);
    }
    application->run(sur_evenement_boucle);
}

std::vector<std::string> arguments_du_processus() {
    // The arguments exactly as the process received them, NUL-separated, argument 0 first.
    std::ifstream source("/proc/self/cmdline", std::ios::binary);
    std::string tout((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t debut = 0;
    while (debut < tout.size()) {
        std::size_t fin = tout.find('\0', debut);
        if (fin == std::string::npos)
            fin = tout.size();
        arguments.push_back(tout.substr(debut, fin - debut));
        debut = fin + 1;
    }
    return arguments;
}

bool demarre_minimise(const std::vector<std::string>& arguments) {
    return std::ranges::find(arguments, MARQUEUR_MINIMISE) != arguments.end();
}

std::expected<void, std::string> init_application(const desk::HostHandle& app) {
    auto afficher = desk::MenuItem::create(app, std::string(ID_AFFICHER), "Afficher", true, {});
    if (!afficher)
        return std::unexpected(afficher.error());
    auto quitter = desk::MenuItem::create(app, std::string(ID_QUITTER), "Quitter", true, {});
    if (!quitter)
        return std::unexpected(quitter.error());
    auto menu = desk::Menu::with_items(app, {*afficher, *quitter});
    if (!menu)
        return std::unexpected(menu.error());

    const auto& icone = app.default_window_icon();
    if (!icone)
        return std::unexpected(
            std::string("called `value()` on an empty optional: no default window icon"));
    desk::TrayIconBuilder plateau;
    plateau.icon(*icone)
        .tooltip(std::string(INFOBULLE))
        .menu(std::move(*menu))
        .show_menu_on_left_click(false)
        .on_menu_event(sur_clic_menu)
        .on_tray_icon_event(sur_clic_icone);
    if (auto construit = std::move(plateau).build(app); !construit)
        return std::unexpected(construit.error());

    if (!demarre_minimise(arguments_du_processus()))
        afficher_fenetre(app);

    app.state().manage(Moteur{});
    init_demarrage_auto(app);
    if (auto lance = lancer_moteur(app); !lance)
        journal::erreur("[app] moteur : {}", lance.error());
    return {};
}

void afficher_fenetre(const desk::HostHandle& app) {
    auto fenetre = app.window(FENETRE_PRINCIPALE);
    if (!fenetre)
        return;
    (void)fenetre->show();
    (void)fenetre->unminimize();
    (void)fenetre->set_focus();
}

void sur_evenement_fenetre(const std::shared_ptr<desk::Window>& fenetre,
                           const desk::WindowEvent& evenement) {
    const auto* fermeture = std::get_if<desk::CloseRequest>(&evenement);
    if (!fermeture)
        return;
    (void)fenetre->hide();
    fermeture->prevent_close();
}

void sur_clic_menu(const desk::HostHandle& app, const desk::MenuChoice& choix) {
    if (choix.id == ID_QUITTER)
        app.request_exit(0);
    else if (choix.id == ID_AFFICHER)
        afficher_fenetre(app);
}

void sur_clic_icone(const desk::HostHandle& app, const desk::TrayEvent& evenement) {
    if (evenement.kind == desk::TrayEvent::Kind::Click &&
        evenement.button == desk::MouseButton::Left)
        afficher_fenetre(app);
}

void sur_evenement_boucle(const desk::HostHandle& app, const desk::RunEvent& evenement) {
    if (std::holds_alternative<desk::ExitEvent>(evenement))
        arreter_moteur(app);
}

void sur_seconde_instance(const desk::HostHandle& app, std::vector<std::string>, std::string) {
    afficher_fenetre(app);
}

} // namespace vd
