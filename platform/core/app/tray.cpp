#include "platform/core/app/tray.hpp"

#include "platform/core/app/app_core.hpp"
#include "platform/core/app/host_handle.hpp"

namespace desk {

TrayIconBuilder& TrayIconBuilder::id(std::string value) {
    description_.id = std::move(value);
    return *this;
}

TrayIconBuilder& TrayIconBuilder::icon(Image image) {
    description_.icon = std::move(image);
    return *this;
}

TrayIconBuilder& TrayIconBuilder::tooltip(std::string text) {
    description_.tooltip = std::move(text);
    return *this;
}

TrayIconBuilder& TrayIconBuilder::menu(Menu menu) {
    description_.menu = std::move(menu);
    return *this;
}

TrayIconBuilder& TrayIconBuilder::show_menu_on_left_click(bool on) {
    description_.menu_on_left_click = on;
    return *this;
}

TrayIconBuilder& TrayIconBuilder::on_menu_event(MenuHandler handler) {
    description_.on_menu_choice = std::move(handler);
    return *this;
}

TrayIconBuilder& TrayIconBuilder::on_tray_icon_event(TrayHandler handler) {
    description_.on_tray_event = std::move(handler);
    return *this;
}

std::expected<TrayIcon, std::string> TrayIconBuilder::build(const HostHandle& app) && {
    return app.core().add_tray(std::move(description_));
}

} // namespace desk
