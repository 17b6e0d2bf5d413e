#include "platform/linux/gtk/gtk_window.hpp"

#include "platform/linux/gtk/pixbuf.hpp"

#include <cmath>

namespace desk::gtk {

namespace {

const std::string GONE = "the window has been destroyed";

Monitor monitor_of(GdkMonitor* monitor) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    Monitor out;
    if (const char* model = gdk_monitor_get_model(monitor))
        out.name = model;
    out.position = {area.x * scale, area.y * scale};
    out.size = {static_cast<std::uint32_t>(area.width * scale),
                static_cast<std::uint32_t>(area.height * scale)};
    out.scale_factor = scale;
    return out;
}

std::vector<Monitor> monitors_of(GdkDisplay* display) {
    std::vector<Monitor> all;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
        all.push_back(monitor_of(gdk_display_get_monitor(display, i)));
    return all;
}

std::optional<Monitor> maybe_monitor(GdkMonitor* monitor) {
    if (!monitor)
        return std::nullopt;
    return monitor_of(monitor);
}

} // namespace

template <class F> auto GtkHostWindow::on_main(F&& work) const {
    return main_.call([this, &work]() -> decltype(work()) {
        if (!window_)
            return std::unexpected(GONE);
        return work();
    });
}

GtkHostWindow::GtkHostWindow(const WindowDefinition& definition, WebViewSetup web,
                             const std::optional<Image>& icon, LoopListener& listener,
                             const MainThread& main)
    : label_(definition.label), maximizable_(definition.maximizable),
      minimizable_(definition.minimizable), closable_(definition.closable), listener_(listener),
      main_(main) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, definition.title.c_str());
    gtk_window_set_decorated(window, definition.decorations);
    gtk_window_set_resizable(window, definition.resizable);
    gtk_window_set_skip_taskbar_hint(window, definition.skip_taskbar);
    gtk_window_set_keep_above(window, definition.always_on_top);
    gtk_window_set_keep_below(window, definition.always_on_bottom);
    const int width = static_cast<int>(std::lround(definition.width));
    const int height = static_cast<int>(std::lround(definition.height));
    gtk_window_set_default_size(window, width, height);
    if (definition.center)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    else if (definition.x && definition.y)
        gtk_window_move(window, static_cast<int>(*definition.x), static_cast<int>(*definition.y));
    if (icon)
        if (auto pixbuf = pixbuf_from(*icon))
            gtk_window_set_icon(window, pixbuf.get());

    web_ = std::make_unique<WebView>(std::move(web), label_, definition.devtools.value_or(false),
                                     main_);
    if (!definition.resizable)
        // A window that cannot be resized takes its size from its content.
        gtk_widget_set_size_request(web_->widget(), width, height);
    column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(column_), web_->widget(), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column_);
    gtk_widget_show(web_->widget());
    gtk_widget_show(column_);

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
    if (definition.visible)
        gtk_widget_show(window_);
}

GtkHostWindow::~GtkHostWindow() {
    menu_bar_.reset();
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
    }
}

gboolean GtkHostWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkHostWindow*>(self)->request_close();
    return TRUE; // request_close destroys the window itself when nobody refused
}

void GtkHostWindow::request_close() {
    CloseRequest request;
    listener_.on_window_event(label_, request);
    if (!request.is_prevented() && window_)
        gtk_widget_destroy(window_);
}

void GtkHostWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    self->window_ = nullptr;
    self->listener_.on_window_event(self->label_, WindowDestroyed{});
}

gboolean GtkHostWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    static_cast<GtkHostWindow*>(self)->state_ = event->new_window_state;
    return FALSE;
}

gboolean GtkHostWindow::on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    self->focused_ = event->in != 0;
    self->listener_.on_window_event(self->label_, WindowFocused{self->focused_});
    return FALSE;
}

WindowResult GtkHostWindow::show() {
    return on_main([&]() -> WindowResult {
        gtk_widget_show(window_);
        return {};
    });
}

WindowResult GtkHostWindow::hide() {
    return on_main([&]() -> WindowResult {
        gtk_widget_hide(window_);
        return {};
    });
}

WindowResult GtkHostWindow::minimize() {
    return on_main([&]() -> WindowResult {
        gtk_window_iconify(GTK_WINDOW(window_));
        return {};
    });
}

WindowResult GtkHostWindow::unminimize() {
    return on_main([&]() -> WindowResult {
        gtk_window_deiconify(GTK_WINDOW(window_));
        return {};
    });
}

WindowResult GtkHostWindow::set_focus() {
    return on_main([&]() -> WindowResult {
        if (!gtk_widget_get_visible(window_) || (state_ & GDK_WINDOW_STATE_ICONIFIED))
            return {};
        // Asks the window manager (or, without one, the X server) to raise and focus it.
        gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
        return {};
    });
}

WindowResult GtkHostWindow::start_dragging() {
    return on_main([&]() -> WindowResult {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer)
            return std::unexpected(std::string("no pointer to drag the window with"));
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(window_), GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
        return {};
    });
}

WindowResult GtkHostWindow::close() {
    return on_main([&]() -> WindowResult {
        request_close();
        return {};
    });
}

WindowResult GtkHostWindow::toggle_maximize() {
    return on_main([&]() -> WindowResult {
        if (state_ & GDK_WINDOW_STATE_MAXIMIZED)
            gtk_window_unmaximize(GTK_WINDOW(window_));
        else
            gtk_window_maximize(GTK_WINDOW(window_));
        return {};
    });
}

WindowResult GtkHostWindow::toggle_devtools() {
    return on_main([&]() -> WindowResult { return web_->toggle_devtools(); });
}

WindowResult GtkHostWindow::evaluate_script(std::string script) {
    main_.post([this, alive = std::weak_ptr<int>(alive_), script = std::move(script)] {
        if (alive.lock() && window_)
            web_->run_script(script);
    });
    return {};
}

void GtkHostWindow::set_menu(std::shared_ptr<MenuNode> menu) {
    if (menu_bar_ && menu_bar_->root() == menu)
        return;
    menu_bar_.reset();
    if (!menu || !window_)
        return;
    menu_bar_ =
        std::make_unique<NativeMenu>(menu, true, [this](const std::shared_ptr<MenuNode>& item) {
            listener_.on_menu_choice({}, MenuChoice{item->id(), item});
        });
    gtk_box_pack_start(GTK_BOX(column_), menu_bar_->widget(), FALSE, FALSE, 0);
    gtk_widget_show_all(menu_bar_->widget());
}

WindowValue<bool> GtkHostWindow::is_visible() const {
    return on_main([&]() -> WindowValue<bool> { return gtk_widget_get_visible(window_) != 0; });
}

WindowValue<bool> GtkHostWindow::is_minimized() const {
    return on_main(
        [&]() -> WindowValue<bool> { return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; });
}

WindowValue<bool> GtkHostWindow::is_maximized() const {
    return on_main(
        [&]() -> WindowValue<bool> { return (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0; });
}

WindowValue<bool> GtkHostWindow::is_focused() const {
    return on_main([&]() -> WindowValue<bool> { return focused_; });
}

WindowValue<bool> GtkHostWindow::is_fullscreen() const {
    return on_main(
        [&]() -> WindowValue<bool> { return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0; });
}

WindowValue<bool> GtkHostWindow::is_decorated() const {
    return on_main(
        [&]() -> WindowValue<bool> { return gtk_window_get_decorated(GTK_WINDOW(window_)) != 0; });
}

WindowValue<bool> GtkHostWindow::is_resizable() const {
    return on_main(
        [&]() -> WindowValue<bool> { return gtk_window_get_resizable(GTK_WINDOW(window_)) != 0; });
}

WindowValue<bool> GtkHostWindow::is_maximizable() const {
    return on_main([&]() -> WindowValue<bool> {
        return maximizable_ && gtk_window_get_resizable(GTK_WINDOW(window_));
    });
}

WindowValue<bool> GtkHostWindow::is_minimizable() const {
    return on_main([&]() -> WindowValue<bool> { return minimizable_; });
}

WindowValue<bool> GtkHostWindow::is_closable() const {
    return on_main([&]() -> WindowValue<bool> { return closable_; });
}

WindowValue<bool> GtkHostWindow::is_enabled() const {
    return on_main([&]() -> WindowValue<bool> { return gtk_widget_get_sensitive(window_) != 0; });
}

WindowValue<bool> GtkHostWindow::is_always_on_top() const {
    return on_main([&]() -> WindowValue<bool> { return (state_ & GDK_WINDOW_STATE_ABOVE) != 0; });
}

WindowValue<std::string> GtkHostWindow::title() const {
    return on_main([&]() -> WindowValue<std::string> {
        const char* text = gtk_window_get_title(GTK_WINDOW(window_));
        return std::string(text ? text : "");
    });
}

WindowValue<double> GtkHostWindow::scale_factor() const {
    return on_main(
        [&]() -> WindowValue<double> { return gtk_widget_get_scale_factor(window_) * 1.0; });
}

WindowValue<PhysicalPosition> GtkHostWindow::inner_position() const {
    return on_main([&]() -> WindowValue<PhysicalPosition> {
        GdkWindow* gdk = gtk_widget_get_window(window_);
        if (!gdk)
            return PhysicalPosition{};
        int x = 0, y = 0;
        gdk_window_get_origin(gdk, &x, &y);
        const int scale = gtk_widget_get_scale_factor(window_);
        return PhysicalPosition{x * scale, y * scale};
    });
}

WindowValue<PhysicalPosition> GtkHostWindow::outer_position() const {
    return on_main([&]() -> WindowValue<PhysicalPosition> {
        GdkWindow* gdk = gtk_widget_get_window(window_);
        if (!gdk)
            return PhysicalPosition{};
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        const int scale = gtk_widget_get_scale_factor(window_);
        return PhysicalPosition{frame.x * scale, frame.y * scale};
    });
}

WindowValue<PhysicalSize> GtkHostWindow::inner_size() const {
    return on_main([&]() -> WindowValue<PhysicalSize> {
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
        const int scale = gtk_widget_get_scale_factor(window_);
        return PhysicalSize{static_cast<std::uint32_t>(width * scale),
                            static_cast<std::uint32_t>(height * scale)};
    });
}

WindowValue<PhysicalSize> GtkHostWindow::outer_size() const {
    return on_main([&]() -> WindowValue<PhysicalSize> {
        GdkWindow* gdk = gtk_widget_get_window(window_);
        const int scale = gtk_widget_get_scale_factor(window_);
        if (!gdk) {
            int width = 0, height = 0;
            gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
            return PhysicalSize{static_cast<std::uint32_t>(width * scale),
                                static_cast<std::uint32_t>(height * scale)};
        }
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        return PhysicalSize{static_cast<std::uint32_t>(frame.width * scale),
                            static_cast<std::uint32_t>(frame.height * scale)};
    });
}

WindowValue<WindowTheme> GtkHostWindow::theme() const {
    return on_main([&]() -> WindowValue<WindowTheme> {
        GtkSettings* settings = gtk_widget_get_settings(window_);
        gboolean prefer_dark = FALSE;
        char* name = nullptr;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                     &name, nullptr);
        std::string theme_name = name ? name : "";
        g_free(name);
        const bool dark =
            prefer_dark || theme_name.ends_with("-dark") || theme_name.ends_with(":dark");
        return dark ? WindowTheme::Dark : WindowTheme::Light;
    });
}

WindowValue<std::optional<Monitor>> GtkHostWindow::current_monitor() const {
    return on_main([&]() -> WindowValue<std::optional<Monitor>> {
        GdkWindow* gdk = gtk_widget_get_window(window_);
        GdkDisplay* display = gtk_widget_get_display(window_);
        return maybe_monitor(gdk ? gdk_display_get_monitor_at_window(display, gdk)
                                 : gdk_display_get_primary_monitor(display));
    });
}

WindowValue<std::optional<Monitor>> GtkHostWindow::primary_monitor() const {
    return on_main([&]() -> WindowValue<std::optional<Monitor>> {
        return maybe_monitor(gdk_display_get_primary_monitor(gtk_widget_get_display(window_)));
    });
}

WindowValue<std::optional<Monitor>> GtkHostWindow::monitor_from_point(double x, double y) const {
    return on_main([&]() -> WindowValue<std::optional<Monitor>> {
        return monitor_holding(monitors_of(gtk_widget_get_display(window_)), x, y);
    });
}

WindowValue<std::vector<Monitor>> GtkHostWindow::available_monitors() const {
    return on_main([&]() -> WindowValue<std::vector<Monitor>> {
        return monitors_of(gtk_widget_get_display(window_));
    });
}

WindowValue<PhysicalPosition> GtkHostWindow::cursor_position() const {
    return on_main([&]() -> WindowValue<PhysicalPosition> {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer)
            return std::unexpected(std::string("no pointer"));
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        const int scale = gtk_widget_get_scale_factor(window_);
        return PhysicalPosition{x * scale, y * scale};
    });
}

} // namespace desk::gtk
