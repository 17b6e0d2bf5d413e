#include "platform/linux/gtk/gtk_backend.hpp"

#include "platform/linux/gtk/gtk_window.hpp"
#include "platform/linux/gtk/main_thread.hpp"
#include "platform/linux/gtk/test_hooks.hpp"
#include "platform/linux/gtk/tray_icon.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <map>

namespace desk::gtk {

namespace {

class GtkBackend final : public Backend {
  public:
    GtkBackend() {
        for (int signal : {SIGTERM, SIGINT})
            g_unix_signal_add(signal, on_quit_signal, this);
    }

    void attach(LoopListener& listener) override { listener_ = &listener; }

    std::expected<std::shared_ptr<Window>, std::string>
    create_window(const WindowDefinition& definition, WebViewSetup web) override {
        if (!main_.is_current())
            return std::unexpected(std::string("windows can only be made on the main thread"));
        auto icon = web.icon;
        auto window =
            std::make_shared<GtkHostWindow>(definition, std::move(web), icon, *listener_, main_);
        return window;
    }

    std::expected<void, std::string> create_tray(const TrayIconDescription& description) override {
        if (!main_.is_current())
            return std::unexpected(std::string("tray icons can only be made on the main thread"));
        trays_.insert_or_assign(description.id,
                                std::make_unique<TrayIcon>(description, *listener_));
        return {};
    }

    void remove_tray(const std::string& id) override { trays_.erase(id); }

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

    MainThread main_;
    LoopListener* listener_ = nullptr;
    std::map<std::string, std::unique_ptr<TrayIcon>> trays_;
};

} // namespace

std::expected<std::unique_ptr<Backend>, std::string> make_backend(const std::string& program_name) {
    g_set_prgname(program_name.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(std::string("cannot open the display"));
    auto backend = std::make_unique<GtkBackend>();
    test_hooks::install();
    return backend;
}

} // namespace desk::gtk
