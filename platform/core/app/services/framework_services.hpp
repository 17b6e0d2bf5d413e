// The framework's own services: what a page may ask of the window, its web view, the
// application and paths. The application build registers them before any of the program's.
#pragma once

#include "platform/core/app/service.hpp"

#include <memory>
#include <vector>

namespace desk {

std::vector<std::unique_ptr<Service>> framework_services();

// The framework's version as the page reads it.
inline constexpr std::string_view FRAMEWORK_VERSION = "1.0.0";

} // namespace desk
