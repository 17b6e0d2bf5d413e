#include "platform/linux/gtk/gtk_backend.hpp"

#include "platform/linux/gtk/gtk_window.hpp"
#include "platform/linux/gtk/main_thread.hpp"
#include "platform/linux/gtk/native_menu.hpp"
#include "platform/linux/gtk/pixbuf.hpp"
#include "platform/linux/gtk/test_hooks.hpp"
#include "platform/linux/gtk/tray_icon.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <atomic>
#include <csignal>
#include <map>

namespace desk::gtk {

namespace {

class GtkBackend final : public Backend {
  public:
    GtkBackend() {
        for (int signal : {SIGTERM, SIGINT})
            g_unix_signal_add(signal, on_quit_signal, this);
        // A menu changed anywhere: every native menu drawn from it is drawn again, once, at
        // the loop's next turn.
        MenuNode::set_observer([this] {
            if (!menus_changed_.exchange(true))
                main_.post([this] {
                    menus_changed_ = false;
                    NativeMenu::refresh_all();
                });
        });
    }

    ~GtkBackend() override { MenuNode::set_observer({}); }

    void attach(LoopListener& listener) override { listener_ = &listener; }

    std::expected<void, std::string> open_display() override {
        if (!gtk_init_check(nullptr, nullptr))
            return std::unexpected(std::string("cannot open the display"));
        test_hooks::install();
        return {};
    }

    std::expected<std::shared_ptr<Window>, std::string>
    create_window(const WindowDefinition& definition, WebViewSetup web) override {
        if (!main_.is_current())
            return std::unexpected(std::string("windows can only be made on the main thread"));
        auto icon = web.icon;
        auto window =
            std::make_shared<GtkHostWindow>(definition, std::move(web), icon, *listener_, main_);
        windows_.insert_or_assign(definition.label, window);
        return window;
    }

    std::expected<void, std::string> create_tray(const TrayIconDescription& description) override {
        if (!main_.is_current())
            return std::unexpected(std::string("tray icons can only be made on the main thread"));
        trays_.insert_or_assign(description.id,
                                std::make_unique<TrayIcon>(description, *listener_));
        return {};
    }

    std::expected<void, std::string> update_tray(const TrayIconDescription& description) override {
        auto found = trays_.find(description.id);
        if (found == trays_.end())
            return std::unexpected("no tray icon with the id `" + description.id + "`");
        found->second->update(description);
        return {};
    }

    void remove_tray(const std::string& id) override { trays_.erase(id); }

    std::expected<void, std::string> set_window_menu(const std::string& label,
                                                     std::shared_ptr<MenuNode> menu) override {
        auto window = find_window(label);
        if (!window)
            return std::unexpected("window not found: " + label);
        window->set_menu(std::move(menu));
        return {};
    }

    std::expected<void, std::string> popup_menu(const std::string& label,
                                                std::shared_ptr<MenuNode> menu,
                                                std::optional<PhysicalPosition> at) override {
        auto window = find_window(label);
        if (!window || !window->gtk_widget())
            return std::unexpected("window not found: " + label);
        // One pop-up at a time; it stays drawn until the next one replaces it.
        popup_ = std::make_unique<NativeMenu>(menu, false, [this](const auto& item) {
            listener_->on_menu_choice({}, MenuChoice{item->id(), item});
        });
        GtkMenu* shown = GTK_MENU(popup_->widget());
        GdkWindow* over = gtk_widget_get_window(window->gtk_widget());
        if (at && over) {
            const int scale = gtk_widget_get_scale_factor(window->gtk_widget());
            GdkRectangle point{at->x / scale, at->y / scale, 1, 1};
            gtk_menu_popup_at_rect(shown, over, &point, GDK_GRAVITY_NORTH_WEST,
                                   GDK_GRAVITY_NORTH_WEST, nullptr);
        } else {
            gtk_menu_popup_at_pointer(shown, nullptr);
        }
        return {};
    }

    std::expected<Image, std::string> decode_image(std::span<const std::uint8_t> bytes) override {
        return decode_picture(bytes);
    }

    void run_loop() override { gtk_main(); }
    void stop_loop() override {
        if (gtk_main_level() > 0)
            gtk_main_quit();
    }
    void post(std::function<void()> work) override { main_.post(std::move(work)); }
    bool is_main_thread() const override { return main_.is_current(); }

  private:
    static gboolean on_quit_signal(gpointer self) {
        if (auto* listener = static_cast<GtkBackend*>(self)->listener_)
            listener->on_quit_message();
        return G_SOURCE_CONTINUE;
    }

    std::shared_ptr<GtkHostWindow> find_window(const std::string& label) const {
        auto found = windows_.find(label);
        return found == windows_.end() ? nullptr : found->second.lock();
    }

    MainThread main_;
    LoopListener* listener_ = nullptr;
    std::map<std::string, std::unique_ptr<TrayIcon>> trays_;
    std::map<std::string, std::weak_ptr<GtkHostWindow>> windows_;
    std::unique_ptr<NativeMenu> popup_;
    std::atomic<bool> menus_changed_{false};
};

} // namespace

std::expected<std::unique_ptr<Backend>, std::string> make_backend(const std::string& program_name) {
    g_set_prgname(program_name.c_str());
    return std::make_unique<GtkBackend>();
}

} // namespace desk::gtk
