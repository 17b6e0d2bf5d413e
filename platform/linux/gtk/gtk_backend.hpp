// The application's backend on Linux: the GTK 3 main loop, GtkWindows with WebKit web views,
// and tray icons in the desktop's notification area. SIGTERM and SIGINT reach the application
// as the system's quit message.
#pragma once

#include "platform/core/app/backend.hpp"

#include <expected>
#include <memory>
#include <string>

namespace desk::gtk {

// The backend on the calling thread, which becomes the main thread. The display is opened,
// and GTK set up, only when the application build asks for it (Backend::open_display).
// `program_name` names the program to the desktop (its windows' class).
std::expected<std::unique_ptr<Backend>, std::string> make_backend(const std::string& program_name);

} // namespace desk::gtk
