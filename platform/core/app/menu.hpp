// Menus and their items, as the application describes them; a backend draws them natively.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desk {

class HostHandle;

class MenuItem {
  public:
    // Fails when the application is no longer running or when called away from the main thread,
    // where the windowing system requires menus to be made.
    static std::expected<MenuItem, std::string> create(const HostHandle& app, std::string id,
                                                       std::string text, bool enabled,
                                                       std::optional<std::string> accelerator);

    const std::string& id() const { return id_; }
    const std::string& text() const { return text_; }
    bool enabled() const { return enabled_; }
    const std::optional<std::string>& accelerator() const { return accelerator_; }

  private:
    MenuItem(std::string id, std::string text, bool enabled, std::optional<std::string> accel)
        : id_(std::move(id)), text_(std::move(text)), enabled_(enabled),
          accelerator_(std::move(accel)) {}

    std::string id_;
    std::string text_;
    bool enabled_;
    std::optional<std::string> accelerator_;
};

// A plain menu: its items in order. Copies share nothing mutable, so a menu handed to a tray icon
// stays as it was when handed over.
class Menu {
  public:
    static std::expected<Menu, std::string> with_items(const HostHandle& app,
                                                       std::vector<MenuItem> items);

    const std::vector<MenuItem>& items() const { return items_; }

  private:
    explicit Menu(std::vector<MenuItem> items) : items_(std::move(items)) {}
    std::vector<MenuItem> items_;
};

} // namespace desk
