// A GTK menu (pop-up or menu bar) drawn from a menu tree, and drawn again whenever the tree
// changes. Main thread only.
#pragma once

#include "platform/core/app/menu.hpp"
#include "platform/linux/gtk/gobject_ptr.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

namespace desk::gtk {

class NativeMenu {
  public:
    using Chosen = std::function<void(const std::shared_ptr<MenuNode>& item)>;

    NativeMenu(std::shared_ptr<MenuNode> root, bool bar, Chosen chosen);
    ~NativeMenu();
    NativeMenu(const NativeMenu&) = delete;
    NativeMenu& operator=(const NativeMenu&) = delete;

    GtkWidget* widget() const { return shell_.get(); }
    const std::shared_ptr<MenuNode>& root() const { return root_; }

    // Draws every live menu whose tree changed since it was last drawn.
    static void refresh_all();

  private:
    void refresh();
    void fill(GtkMenuShell* shell, const MenuNode& menu);
    GtkWidget* item_for(const std::shared_ptr<MenuNode>& node);
    static void on_activate(GtkMenuItem* item, gpointer self);

    std::shared_ptr<MenuNode> root_;
    Chosen chosen_;
    GObjectPtr<GtkWidget> shell_;
    std::uint64_t drawn_version_ = 0;
    std::vector<std::shared_ptr<MenuNode>> drawn_; // the nodes behind the drawn items
};

} // namespace desk::gtk
