// The host shell: process start, the application build, the set-up step, the window and tray
// handlers and the exit hook.
#pragma once

#include "platform/core/app/events.hpp"
#include "platform/core/app/host_handle.hpp"

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

// The label of the application's one window.
inline constexpr std::string_view FENETRE_PRINCIPALE = "main";
inline constexpr std::string_view INFOBULLE = "Vantorel Dudivu";
inline constexpr std::string_view ID_AFFICHER = "afficher";
inline constexpr std::string_view ID_QUITTER = "quitter";
inline constexpr std::string_view MARQUEUR_MINIMISE = "--minimized";

// Assembles the application, builds it from the application context and runs its loop; the
// process ends inside the loop and never comes back here.
[[noreturn]] void run();

// The set-up step, once, at the loop's first turn: tray menu and icon, the window unless
// started with "--minimized", Moteur, start with Windows, the engine.
std::expected<void, std::string> init_application(const desk::HostHandle& app);

// Shows, restores and focuses the window "main"; ignores every failure.
void afficher_fenetre(const desk::HostHandle& app);

// Every close request only hides the window.
void sur_evenement_fenetre(const std::shared_ptr<desk::Window>& fenetre,
                           const desk::WindowEvent& evenement);

void sur_clic_menu(const desk::HostHandle& app, const desk::MenuChoice& choix);
void sur_clic_icone(const desk::HostHandle& app, const desk::TrayEvent& evenement);

// The loop's callback: at the exit event, stops the engine before the framework cleans up.
void sur_evenement_boucle(const desk::HostHandle& app, const desk::RunEvent& evenement);

// A later launch brings the window forward; its arguments and directory are not read.
void sur_seconde_instance(const desk::HostHandle& app, std::vector<std::string> arguments,
                          std::string dossier);

// Whether some argument, the program path included, is exactly "--minimized".
bool demarre_minimise(const std::vector<std::string>& arguments);

// The process's arguments as it received them, the program path first.
std::vector<std::string> arguments_du_processus();

} // namespace vd
