/*
 * Shows a tray icon through GtkStatusIcon and reports its clicks, pointer movement and menu
 * choices to the loop listener under the icon's id. update applies a description: picture,
 * tooltip, title, visibility and the pop-up NativeMenu, which is rebuilt only when the menu's root
 * node changes. Button presses and releases arrive on the status icon itself. Once the icon is
 * embedded, on_embedded finds the widget behind its X window and listens there for enter, leave
 * and motion. event_at turns root coordinates and the icon's geometry into physical pixels, using
 * the scale of the monitor under the icon.
 */
#include "platform/linux/gtk/tray_icon.hpp"

#include "platform/linux/gtk/pixbuf.hpp"

#include <gdk/gdkx.h>

// GtkStatusIcon is deprecated in favour of desktop-specific protocols; it is still the one way
// GTK 3 offers to sit in an XEmbed notification area.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace desk::gtk {

namespace {

// Any other button maps to nothing, and on_button swallows its events.
std::optional<MouseButton> button_of(guint button) {
    switch (button) {
    case GDK_BUTTON_PRIMARY:
        return MouseButton::Left;
    case GDK_BUTTON_MIDDLE:
        return MouseButton::Middle;
    case GDK_BUTTON_SECONDARY:
        return MouseButton::Right;
    default:
        return std::nullopt;
    }
}

} // namespace

TrayIcon::TrayIcon(const TrayIconDescription& description, LoopListener& listener)
    : id_(description.id), listener_(listener),
      icon_(GObjectPtr<GtkStatusIcon>::adopt(gtk_status_icon_new())) {
    g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(on_button), this);
    g_signal_connect(icon_.get(), "notify::embedded", G_CALLBACK(on_embedded), this);
    update(description);
}

void TrayIcon::update(const TrayIconDescription& description) {
    menu_on_left_ = description.menu_on_left_click;
    menu_on_right_ = description.menu_on_right_click;
    GObjectPtr<GdkPixbuf> image;
    if (description.icon)
        image = pixbuf_from(*description.icon); // an unusable image leaves the icon blank
    // No pixbuf clears the picture; no icon name is not a valid name.
    gtk_status_icon_set_from_pixbuf(icon_.get(), image.get());
    gtk_status_icon_set_tooltip_text(icon_.get(),
                                     description.tooltip ? description.tooltip->c_str() : nullptr);
    // The title falls back to the tooltip, and then to an empty string.
    gtk_status_icon_set_title(icon_.get(),
                              description.title.value_or(description.tooltip.value_or("")).c_str());

    // A menu with the same root node keeps its NativeMenu; changes inside that tree are left to
    // NativeMenu's own refresh.
    const auto* wanted = description.menu ? description.menu->node().get() : nullptr;
    if (!wanted)
        menu_.reset();
    else if (!menu_ || menu_->root().get() != wanted)
        menu_ = std::make_unique<NativeMenu>(
            description.menu->node(), false, [this](const std::shared_ptr<MenuNode>& item) {
                // The lambda captures this. The menu is owned by menu_, which the destructor
                // resets while the icon still exists.
                listener_.on_menu_choice(id_, MenuChoice{item->id(), item});
            });
    gtk_status_icon_set_visible(icon_.get(), description.visible);
}

TrayIcon::~TrayIcon() {
    // Handlers are disconnected first so that no signal reaches the icon while it is being torn
    // down. The plug's handlers are disconnected only while the plug is still alive.
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    if (plug_)
        g_signal_handlers_disconnect_by_data(plug_, this);
    menu_.reset();
    gtk_status_icon_set_visible(icon_.get(), FALSE);
}

TrayEvent TrayIcon::event_at(TrayEvent::Kind kind, double x_root, double y_root) const {
    TrayEvent event;
    event.kind = kind;
    event.id = id_;
    GdkScreen* screen = nullptr;
    GdkRectangle area{};
    gtk_status_icon_get_geometry(icon_.get(), &screen, &area, nullptr);
    // Without a screen the scale is 1. Example: a root point (100.5, 20) on a scale-2 monitor
    // gives position (201, 40), and a 24×24 area at (50, 0) gives the rect (100, 0) with size
    // 48×48.
    const int scale = screen ? gdk_monitor_get_scale_factor(gdk_display_get_monitor_at_point(
                                   gdk_screen_get_display(screen), area.x, area.y))
                             : 1;
    event.position = {static_cast<std::int32_t>(x_root * scale),
                      static_cast<std::int32_t>(y_root * scale)};
    event.rect = {{area.x * scale, area.y * scale},
                  {static_cast<std::uint32_t>(area.width * scale),
                   static_cast<std::uint32_t>(area.height * scale)}};
    return event;
}

gboolean TrayIcon::on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<TrayIcon*>(data);
    auto button = button_of(event->button);
    if (!button)
        return TRUE;
    TrayEvent report;
    // GTK sends the second click's plain press before this event, so that press has already been
    // reported as a Click. This adds a DoubleClick with no button state.
    if (event->type == GDK_2BUTTON_PRESS) {
        report = self->event_at(TrayEvent::Kind::DoubleClick, event->x_root, event->y_root);
    } else if (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE) {
        report = self->event_at(TrayEvent::Kind::Click, event->x_root, event->y_root);
        report.button_state =
            event->type == GDK_BUTTON_PRESS ? ButtonState::Pressed : ButtonState::Released;
    } else {
        return TRUE; // a triple click adds nothing to the double click before it
    }
    report.button = *button;
    self->listener_.on_tray_event(self->id_, report);

    const bool wants_menu = (*button == MouseButton::Left && self->menu_on_left_) ||
                            (*button == MouseButton::Right && self->menu_on_right_);
    // The menu opens only on release, after the listener has heard the click; a press never opens
    // it.
    if (event->type == GDK_BUTTON_RELEASE && wants_menu)
        self->open_menu(event);
    return TRUE;
}

void TrayIcon::open_menu(GdkEventButton* event) {
    if (!menu_)
        return;
    // The menu's lower left corner at the pointer, flipped where the screen edge is near.
    GdkRectangle at{static_cast<int>(event->x), static_cast<int>(event->y), 1, 1};
    g_object_set(menu_->widget(), "anchor-hints",
                 GDK_ANCHOR_FLIP | GDK_ANCHOR_SLIDE | GDK_ANCHOR_RESIZE, nullptr);
    // Passing the triggering event lets GTK tie the menu's grab and timing to that click.
    gtk_menu_popup_at_rect(GTK_MENU(menu_->widget()), event->window, &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_SOUTH_WEST, reinterpret_cast<GdkEvent*>(event));
}

// GtkStatusIcon reports buttons only. Its window in the notification area is an ordinary GTK
// widget of this process, found through its X window, which reports the pointer as well.
void TrayIcon::on_embedded(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<TrayIcon*>(data);
    // Runs at each change of the embedded property. Once the plug is found, later changes are
    // ignored until the plug is destroyed and plug_ is cleared.
    if (self->plug_ || !gtk_status_icon_is_embedded(self->icon_.get()))
        return;
    const guint32 xid = gtk_status_icon_get_x11_window_id(self->icon_.get());
    GdkDisplay* display = gdk_display_get_default();
    // Only X11 displays give a window id to look up. Under other backends no enter, leave or move
    // events are reported.
    if (!xid || !GDK_IS_X11_DISPLAY(display))
        return;
    GdkWindow* window = gdk_x11_window_lookup_for_display(display, xid);
    gpointer widget = nullptr;
    if (window)
        gdk_window_get_user_data(window, &widget);
    // The user data is a widget only when the X window belongs to a GTK widget of this process.
    if (!widget || !GTK_IS_WIDGET(widget))
        return;
    self->plug_ = GTK_WIDGET(widget);
    // Motion and crossing events are delivered only to widgets that ask for them.
    gtk_widget_add_events(self->plug_,
                          GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    for (const char* signal : {"enter-notify-event", "leave-notify-event", "motion-notify-event"})
        g_signal_connect(self->plug_, signal, G_CALLBACK(on_pointer), self);
    // Clearing plug_ on destroy keeps the destructor from disconnecting from a dead widget, and
    // lets a later embedding attach again.
    g_signal_connect(self->plug_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                         static_cast<TrayIcon*>(d)->plug_ = nullptr;
                     }),
                     self);
}

gboolean TrayIcon::on_pointer(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<TrayIcon*>(data);
    double x = 0, y = 0;
    gdk_event_get_root_coords(event, &x, &y);
    TrayEvent::Kind kind = TrayEvent::Kind::Move;
    if (event->type == GDK_ENTER_NOTIFY)
        kind = TrayEvent::Kind::Enter;
    else if (event->type == GDK_LEAVE_NOTIFY)
        kind = TrayEvent::Kind::Leave;
    self->listener_.on_tray_event(self->id_, self->event_at(kind, x, y));
    // Returning FALSE lets the plug's own handlers see the event as well.
    return FALSE;
}

} // namespace desk::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
