// A tray icon on GTK: a GtkStatusIcon (embedded by the desktop's notification area) with its
// menu. Every mouse event over it is reported; the menu opens on the button release the
// description asks for, after that release has been reported.
#pragma once

#include "platform/core/app/backend.hpp"
#include "platform/core/app/tray.hpp"
#include "platform/linux/gtk/gobject_ptr.hpp"
#include "platform/linux/gtk/native_menu.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace desk::gtk {

class TrayIcon {
  public:
    // Main thread only; the icon shows at once.
    TrayIcon(const TrayIconDescription& description, LoopListener& listener);
    ~TrayIcon();
    // Takes the changed settings of the same icon.
    void update(const TrayIconDescription& description);
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

  private:
    static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self);
    static void on_embedded(GObject*, GParamSpec*, gpointer self);
    static gboolean on_pointer(GtkWidget*, GdkEvent* event, gpointer self);

    TrayEvent event_at(TrayEvent::Kind kind, double x_root, double y_root) const;
    void open_menu(GdkEventButton* event);

    std::string id_;
    bool menu_on_left_ = true;
    bool menu_on_right_ = true;
    LoopListener& listener_;
    GObjectPtr<GtkStatusIcon> icon_;
    std::unique_ptr<NativeMenu> menu_;
    GtkWidget* plug_ = nullptr; // the icon's own window in the notification area, once embedded
};

} // namespace desk::gtk
