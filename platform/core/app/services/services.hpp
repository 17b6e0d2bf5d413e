// The framework's services, one per file.
#pragma once

#include "platform/core/app/service.hpp"

#include <memory>

namespace desk {

std::unique_ptr<Service> make_window_service();
std::unique_ptr<Service> make_webview_service();
std::unique_ptr<Service> make_app_service();
std::unique_ptr<Service> make_path_service();

} // namespace desk
