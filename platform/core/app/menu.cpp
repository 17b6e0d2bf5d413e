#include "platform/core/app/menu.hpp"

#include "platform/core/app/host_handle.hpp"

namespace desk {

namespace {

std::expected<void, std::string> can_make_menus(const HostHandle& app) {
    if (!app.is_main_thread())
        return std::unexpected(std::string("menus can only be made on the main thread"));
    return {};
}

} // namespace

std::expected<MenuItem, std::string> MenuItem::create(const HostHandle& app, std::string id,
                                                      std::string text, bool enabled,
                                                      std::optional<std::string> accelerator) {
    if (auto allowed = can_make_menus(app); !allowed)
        return std::unexpected(allowed.error());
    return MenuItem(std::move(id), std::move(text), enabled, std::move(accelerator));
}

std::expected<Menu, std::string> Menu::with_items(const HostHandle& app,
                                                  std::vector<MenuItem> items) {
    if (auto allowed = can_make_menus(app); !allowed)
        return std::unexpected(allowed.error());
    return Menu(std::move(items));
}

} // namespace desk
