#include "platform/core/app/menu.hpp"

#include "platform/core/app/host_handle.hpp"

#include <algorithm>

namespace desk {

namespace {

std::mutex observer_mutex;
std::function<void()>& observer() {
    static std::function<void()> current;
    return current;
}

std::expected<void, std::string> can_make_menus(const HostHandle& app) {
    if (!app.is_main_thread())
        return std::unexpected(std::string("menus can only be made on the main thread"));
    return {};
}

} // namespace

MenuNode::MenuNode(MenuKind kind, Options options)
    : kind_(kind), id_(std::move(options.id)), predefined_(std::move(options.predefined)),
      text_(std::move(options.text)), enabled_(options.enabled), checked_(options.checked),
      accelerator_(std::move(options.accelerator)), icon_(std::move(options.icon)) {}

std::string MenuNode::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}
bool MenuNode::enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}
bool MenuNode::checked() const {
    std::lock_guard lock(mutex_);
    return checked_;
}
std::optional<std::string> MenuNode::accelerator() const {
    std::lock_guard lock(mutex_);
    return accelerator_;
}
std::optional<Image> MenuNode::icon() const {
    std::lock_guard lock(mutex_);
    return icon_;
}
std::vector<std::shared_ptr<MenuNode>> MenuNode::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

void MenuNode::set_text(std::string text) {
    {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
    }
    changed();
}
void MenuNode::set_enabled(bool enabled) {
    {
        std::lock_guard lock(mutex_);
        enabled_ = enabled;
    }
    changed();
}
void MenuNode::set_checked(bool checked) {
    {
        std::lock_guard lock(mutex_);
        checked_ = checked;
    }
    changed();
}
void MenuNode::set_accelerator(std::optional<std::string> accelerator) {
    {
        std::lock_guard lock(mutex_);
        accelerator_ = std::move(accelerator);
    }
    changed();
}
void MenuNode::set_icon(std::optional<Image> icon) {
    {
        std::lock_guard lock(mutex_);
        icon_ = std::move(icon);
    }
    changed();
}

bool MenuNode::insert(std::size_t position, std::shared_ptr<MenuNode> item) {
    if (!has_items() || !item || item.get() == this)
        return false;
    {
        std::lock_guard lock(mutex_);
        position = std::min(position, items_.size());
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
    }
    changed();
    return true;
}

bool MenuNode::remove(const MenuNode& item) {
    bool removed = false;
    {
        std::lock_guard lock(mutex_);
        auto found = std::ranges::find_if(items_, [&](const auto& n) { return n.get() == &item; });
        if (found != items_.end()) {
            items_.erase(found);
            removed = true;
        }
    }
    if (removed)
        changed();
    return removed;
}

std::shared_ptr<MenuNode> MenuNode::remove_at(std::size_t position) {
    std::shared_ptr<MenuNode> removed;
    {
        std::lock_guard lock(mutex_);
        if (position >= items_.size())
            return nullptr;
        removed = items_[position];
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    }
    changed();
    return removed;
}

std::shared_ptr<MenuNode> MenuNode::find(const std::string& id) const {
    for (const auto& item : items()) {
        if (item->id() == id)
            return item;
        if (auto deeper = item->find(id))
            return deeper;
    }
    return nullptr;
}

std::uint64_t MenuNode::tree_version() const {
    std::uint64_t sum = version_.load();
    for (const auto& item : items())
        sum += item->tree_version();
    return sum;
}

void MenuNode::set_observer(std::function<void()> next) {
    std::lock_guard lock(observer_mutex);
    observer() = std::move(next);
}

void MenuNode::changed() {
    ++version_;
    std::function<void()> tell;
    {
        std::lock_guard lock(observer_mutex);
        tell = observer();
    }
    if (tell)
        tell();
}

std::expected<MenuItem, std::string> MenuItem::create(const HostHandle& app, std::string id,
                                                      std::string text, bool enabled,
                                                      std::optional<std::string> accelerator) {
    if (auto allowed = can_make_menus(app); !allowed)
        return std::unexpected(allowed.error());
    return MenuItem(std::make_shared<MenuNode>(
        MenuKind::Item, MenuNode::Options{.id = std::move(id),
                                          .text = std::move(text),
                                          .enabled = enabled,
                                          .accelerator = std::move(accelerator)}));
}

std::expected<Menu, std::string> Menu::with_items(const HostHandle& app,
                                                  std::vector<MenuItem> items) {
    if (auto allowed = can_make_menus(app); !allowed)
        return std::unexpected(allowed.error());
    auto menu = std::make_shared<MenuNode>(MenuKind::Menu, MenuNode::Options{});
    for (const auto& item : items)
        menu->insert(menu->items().size(), item.node());
    return Menu(std::move(menu));
}

} // namespace desk
