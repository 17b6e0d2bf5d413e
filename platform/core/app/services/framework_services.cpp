#include "platform/core/app/services/framework_services.hpp"

#include "platform/core/app/services/services.hpp"

namespace desk {

std::vector<std::unique_ptr<Service>> framework_services() {
    std::vector<std::unique_ptr<Service>> all;
    all.push_back(make_path_service());
    all.push_back(make_event_service());
    all.push_back(make_window_service());
    all.push_back(make_webview_service());
    all.push_back(make_app_service());
    all.push_back(make_image_service());
    all.push_back(make_resources_service());
    all.push_back(make_menu_service());
    all.push_back(make_tray_service());
    return all;
}

} // namespace desk
