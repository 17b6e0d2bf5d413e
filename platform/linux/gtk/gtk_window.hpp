// A window of the application on GTK: a GtkWindow holding the window's web view.
// Every operation may be called from any thread; it runs on the main thread.
#pragma once

#include "platform/core/app/backend.hpp"
#include "platform/core/app/window.hpp"
#include "platform/linux/gtk/main_thread.hpp"
#include "platform/linux/gtk/native_menu.hpp"
#include "platform/linux/gtk/web_view.hpp"

#include <gtk/gtk.h>

#include <atomic>
#include <memory>

namespace desk::gtk {

class GtkHostWindow final : public Window {
  public:
    // Main thread only. The window is made hidden; `listener` hears its close requests.
    GtkHostWindow(const WindowDefinition& definition, WebViewSetup web,
                  const std::optional<Image>& icon, LoopListener& listener, const MainThread& main);
    ~GtkHostWindow() override;

    const std::string& label() const override { return label_; }

    WindowResult show() override;
    WindowResult hide() override;
    WindowResult minimize() override;
    WindowResult unminimize() override;
    WindowResult set_focus() override;
    WindowResult start_dragging() override;
    WindowResult close() override;
    WindowResult toggle_maximize() override;
    WindowResult toggle_devtools() override;
    WindowResult evaluate_script(std::string script) override;

    WindowValue<bool> is_visible() const override;
    WindowValue<bool> is_minimized() const override;
    WindowValue<bool> is_maximized() const override;
    WindowValue<bool> is_focused() const override;
    WindowValue<bool> is_fullscreen() const override;
    WindowValue<bool> is_decorated() const override;
    WindowValue<bool> is_resizable() const override;
    WindowValue<bool> is_maximizable() const override;
    WindowValue<bool> is_minimizable() const override;
    WindowValue<bool> is_closable() const override;
    WindowValue<bool> is_enabled() const override;
    WindowValue<bool> is_always_on_top() const override;
    WindowValue<std::string> title() const override;
    WindowValue<double> scale_factor() const override;
    WindowValue<PhysicalPosition> inner_position() const override;
    WindowValue<PhysicalPosition> outer_position() const override;
    WindowValue<PhysicalSize> inner_size() const override;
    WindowValue<PhysicalSize> outer_size() const override;
    WindowValue<WindowTheme> theme() const override;
    WindowValue<std::optional<Monitor>> current_monitor() const override;
    WindowValue<std::optional<Monitor>> primary_monitor() const override;
    WindowValue<std::optional<Monitor>> monitor_from_point(double x, double y) const override;
    WindowValue<std::vector<Monitor>> available_monitors() const override;
    WindowValue<PhysicalPosition> cursor_position() const override;

    // The web view, for test builds that drive the page (main thread only).
    WebView* web_view() const { return web_.get(); }
    GtkWidget* gtk_widget() const { return window_; }

    // Main thread only: the menu bar above the page (null removes it).
    void set_menu(std::shared_ptr<MenuNode> menu);

  private:
    template <class F> auto on_main(F&& work) const;

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer self);
    // Asks the handlers; closes the window unless one refused.
    void request_close();

    std::string label_;
    bool maximizable_, minimizable_, closable_;
    LoopListener& listener_;
    const MainThread& main_;
    GtkWidget* window_ = nullptr; // owned by GTK's toplevel list until destroyed
    GtkWidget* column_ = nullptr; // menu bar above the web view
    std::unique_ptr<WebView> web_;
    std::unique_ptr<NativeMenu> menu_bar_;
    GdkWindowState state_ = GdkWindowState(0);
    // Work queued for the main thread checks this before touching a window that may be gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool focused_ = false;
};

} // namespace desk::gtk
