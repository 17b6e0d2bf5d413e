/*
 * Builds GTK menu items from a MenuNode tree and reports activations through the chosen callback.
 * Every NativeMenu registers itself in a process-wide set so that refresh_all can reach each one.
 * refresh compares the root's tree_version with the last drawn one and, on a change, destroys all
 * items and rebuilds them through fill and item_for. drawn_ keeps the node behind every
 * activatable item, and each item stores its index into drawn_ as object data, which on_activate
 * uses to find the node.
 */
#include "platform/linux/gtk/native_menu.hpp"

#include "platform/linux/gtk/pixbuf.hpp"

#include <set>
#include <sstream>

namespace desk::gtk {

namespace {

constexpr const char* NODE_INDEX = "desk-node-index";

// Built on first use. The entries are raw pointers, erased by the destructor before the shell
// widget is destroyed.
std::set<NativeMenu*>& live() {
    static std::set<NativeMenu*> menus;
    return menus;
}

// "CmdOrCtrl+Shift+Q" to the key and modifiers GTK shows beside the item.
bool parse_accelerator(const std::string& text, guint& key, GdkModifierType& modifiers) {
    // Each '+'-separated part is either a modifier name or the key, and a later key part replaces
    // an earlier one. A single character maps through its lowercase Unicode value, so "Q" gives
    // the keyval of 'q'. Longer parts are looked up as GDK key names, such as "F5".
    std::stringstream parts(text);
    std::string part;
    key = 0;
    modifiers = GdkModifierType(0);
    while (std::getline(parts, part, '+')) {
        if (part == "CmdOrCtrl" || part == "CommandOrControl" || part == "Ctrl" ||
            part == "Control")
            modifiers = GdkModifierType(modifiers | GDK_CONTROL_MASK);
        else if (part == "Shift")
            modifiers = GdkModifierType(modifiers | GDK_SHIFT_MASK);
        else if (part == "Alt" || part == "Option")
            modifiers = GdkModifierType(modifiers | GDK_MOD1_MASK);
        else if (part == "Super" || part == "Cmd" || part == "Command" || part == "Meta")
            modifiers = GdkModifierType(modifiers | GDK_SUPER_MASK);
        else if (part.size() == 1)
            key = gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(part[0])));
        else
            key = gdk_keyval_from_name(part.c_str());
    }
    // An unknown key name yields GDK_KEY_VoidSymbol and a missing key part leaves 0; in either
    // case the accelerator is not shown.
    return key != 0 && key != GDK_KEY_VoidSymbol;
}

} // namespace

NativeMenu::NativeMenu(std::shared_ptr<MenuNode> root, bool bar, Chosen chosen)
    : root_(std::move(root)), chosen_(std::move(chosen)),
      shell_(GObjectPtr<GtkWidget>::share(bar ? gtk_menu_bar_new() : gtk_menu_new())) {
    live().insert(this);
    refresh();
}

NativeMenu::~NativeMenu() {
    live().erase(this);
    // A pop-up menu is taken down before its widget is destroyed.
    if (GTK_IS_MENU(shell_.get()))
        gtk_menu_popdown(GTK_MENU(shell_.get()));
    gtk_widget_destroy(shell_.get());
}

void NativeMenu::refresh_all() {
    for (NativeMenu* menu : live())
        menu->refresh();
}

void NativeMenu::refresh() {
    const std::uint64_t version = root_->tree_version();
    // drawn_ is empty only before the first draw, so the first call always draws, even when the
    // tree's version equals the initial 0.
    if (!drawn_.empty() && version == drawn_version_)
        return;
    drawn_version_ = version;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell_.get()));
    for (GList* child = children; child; child = child->next)
        gtk_widget_destroy(GTK_WIDGET(child->data));
    g_list_free(children);
    drawn_.clear();
    drawn_.push_back(root_); // keeps the list non-empty once drawn
    fill(GTK_MENU_SHELL(shell_.get()), *root_);
}

void NativeMenu::fill(GtkMenuShell* shell, const MenuNode& menu) {
    for (const auto& node : menu.items()) {
        GtkWidget* item = item_for(node);
        gtk_menu_shell_append(shell, item);
        gtk_widget_show_all(item);
    }
}

GtkWidget* NativeMenu::item_for(const std::shared_ptr<MenuNode>& node) {
    // A predefined "Separator" is only a line: it gets no sensitivity, no accelerator and no
    // activate handler.
    if (node->kind() == MenuKind::Predefined && node->predefined() == "Separator")
        return gtk_separator_menu_item_new();

    GtkWidget* item = nullptr;
    if (node->kind() == MenuKind::Check) {
        item = gtk_check_menu_item_new_with_label(node->text().c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked());
    } else if (node->kind() == MenuKind::Icon && node->icon()) {
        item = gtk_menu_item_new();
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        // An icon whose pixels are unusable gives a null pixbuf, so the item shows only its label.
        if (auto pixbuf = pixbuf_from(*node->icon())) {
            auto scaled = GObjectPtr<GdkPixbuf>::adopt(
                gdk_pixbuf_scale_simple(pixbuf.get(), 16, 16, GDK_INTERP_BILINEAR));
            gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(scaled.get()));
        }
        GtkWidget* label = gtk_accel_label_new(node->text().c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
        gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(item), box);
    } else {
        item = gtk_menu_item_new_with_label(node->text().c_str());
    }
    gtk_widget_set_sensitive(item, node->enabled());

    if (auto accelerator = node->accelerator()) {
        guint key = 0;
        GdkModifierType modifiers{};
        // Items made with a label hold a GtkAccelLabel as their direct child. For icon items the
        // child is the box, so no shortcut text is set on them. The shortcut is only displayed; no
        // key binding is installed here.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
        if (parse_accelerator(*accelerator, key, modifiers) && GTK_IS_ACCEL_LABEL(child))
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, modifiers);
    }

    // Submenu items get no activate handler and no slot in drawn_; their children are drawn
    // recursively into a new GtkMenu.
    if (node->kind() == MenuKind::Submenu) {
        GtkWidget* submenu = gtk_menu_new();
        fill(GTK_MENU_SHELL(submenu), *node);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
        return item;
    }
    drawn_.push_back(node);
    // The stored index is drawn_.size() - 1 after the push. For example, the first leaf item gets
    // 1, because the root sits at 0.
    g_object_set_data(G_OBJECT(item), NODE_INDEX, GSIZE_TO_POINTER(drawn_.size() - 1));
    g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
    return item;
}

void NativeMenu::on_activate(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<NativeMenu*>(data);
    const auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), NODE_INDEX));
    // An index past the end of drawn_ is ignored rather than read.
    if (index >= self->drawn_.size())
        return;
    auto node = self->drawn_[index];
    // The widget's active state is copied to the node before chosen_ runs, so the callback sees
    // the new value.
    if (node->kind() == MenuKind::Check)
        node->set_checked(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
    self->chosen_(node);
}

} // namespace desk::gtk
