// The tray icon: its description, the builder that shows it, and the handle it gives back.
#pragma once

#include "platform/core/app/events.hpp"
#include "platform/core/app/menu.hpp"
#include "platform/core/context/image.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace desk {

class HostHandle;

using MenuHandler = std::function<void(const HostHandle&, const MenuChoice&)>;
using TrayHandler = std::function<void(const HostHandle&, const TrayEvent&)>;

struct TrayIconDescription {
    std::string id; // empty: the application assigns one
    std::optional<Image> icon;
    std::optional<std::string> tooltip;
    std::optional<std::string> title;
    bool visible = true;
    std::optional<Menu> menu;
    bool menu_on_left_click = true;
    bool menu_on_right_click = true;
    MenuHandler on_menu_choice;
    TrayHandler on_tray_event;
};

// The handle of a built tray icon. Releasing it leaves the icon in place: the application keeps
// every tray icon until its exit clean-up.
class TrayIcon {
  public:
    explicit TrayIcon(std::string id) : id_(std::move(id)) {}
    const std::string& id() const { return id_; }

  private:
    std::string id_;
};

class TrayIconBuilder {
  public:
    TrayIconBuilder& id(std::string value);
    TrayIconBuilder& icon(Image image);
    TrayIconBuilder& tooltip(std::string text);
    TrayIconBuilder& menu(Menu menu);
    TrayIconBuilder& show_menu_on_left_click(bool on);
    TrayIconBuilder& on_menu_event(MenuHandler handler);
    TrayIconBuilder& on_tray_icon_event(TrayHandler handler);

    // Shows the icon and registers it, with its handlers, with the application.
    std::expected<TrayIcon, std::string> build(const HostHandle& app) &&;

  private:
    TrayIconDescription description_;
};

} // namespace desk
