// Menus and their items as the application describes them. A menu is a live tree of nodes:
// changes made through any handle (the page's menu operations, say) reach every native menu
// drawn from it, which a backend redraws on the main thread.
#pragma once

#include "platform/core/context/image.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace desk {

class HostHandle;

enum class MenuKind { Menu, Submenu, Item, Check, Icon, Predefined };

// One node: a menu, a submenu (an item with items of its own) or an item. Thread-safe.
class MenuNode {
  public:
    struct Options {
        std::string id;
        std::string text;
        bool enabled = true;
        bool checked = false;
        std::optional<std::string> accelerator;
        std::optional<Image> icon;
        std::string predefined; // for Predefined items: "Separator", "Copy", "Quit", ...
    };

    MenuNode(MenuKind kind, Options options);

    MenuKind kind() const { return kind_; }
    const std::string& id() const { return id_; }
    std::string text() const;
    bool enabled() const;
    bool checked() const;
    std::optional<std::string> accelerator() const;
    std::optional<Image> icon() const;
    const std::string& predefined() const { return predefined_; }
    bool has_items() const { return kind_ == MenuKind::Menu || kind_ == MenuKind::Submenu; }
    std::vector<std::shared_ptr<MenuNode>> items() const;

    void set_text(std::string text);
    void set_enabled(bool enabled);
    void set_checked(bool checked);
    void set_accelerator(std::optional<std::string> accelerator);
    void set_icon(std::optional<Image> icon);
    // Item lists; the position is clamped to the list. False when this node holds no items.
    bool insert(std::size_t position, std::shared_ptr<MenuNode> item);
    bool remove(const MenuNode& item);
    std::shared_ptr<MenuNode> remove_at(std::size_t position);
    // The first node with this id in the tree below, or nullptr.
    std::shared_ptr<MenuNode> find(const std::string& id) const;

    // Changes everywhere in this node and its items, for redrawing what changed.
    std::uint64_t tree_version() const;

    // Told after every change of any menu in the process, from the changing thread.
    static void set_observer(std::function<void()> observer);

  private:
    void changed();

    const MenuKind kind_;
    const std::string id_;
    const std::string predefined_;
    mutable std::mutex mutex_;
    std::string text_;
    bool enabled_;
    bool checked_;
    std::optional<std::string> accelerator_;
    std::optional<Image> icon_;
    std::vector<std::shared_ptr<MenuNode>> items_;
    std::atomic<std::uint64_t> version_{0};
};

class MenuItem {
  public:
    // Fails when called away from the main thread, where the windowing system wants menus made.
    static std::expected<MenuItem, std::string> create(const HostHandle& app, std::string id,
                                                       std::string text, bool enabled,
                                                       std::optional<std::string> accelerator);

    const std::string& id() const { return node_->id(); }
    const std::shared_ptr<MenuNode>& node() const { return node_; }

  private:
    explicit MenuItem(std::shared_ptr<MenuNode> node) : node_(std::move(node)) {}
    std::shared_ptr<MenuNode> node_;
};

// A handle to a menu: copies share the menu.
class Menu {
  public:
    static std::expected<Menu, std::string> with_items(const HostHandle& app,
                                                       std::vector<MenuItem> items);
    explicit Menu(std::shared_ptr<MenuNode> node) : node_(std::move(node)) {}

    const std::shared_ptr<MenuNode>& node() const { return node_; }

  private:
    std::shared_ptr<MenuNode> node_;
};

} // namespace desk
