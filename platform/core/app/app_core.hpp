// The running application's shared core: what every HostHandle points to. It keeps the windows,
// tray icons, services and handlers, and applies the application's rules to what the backend
// reports: event order, close requests, exit requests and the exit sequence.
#pragma once

#include "platform/core/app/backend.hpp"
#include "platform/core/app/events.hpp"
#include "platform/core/app/host_handle.hpp"
#include "platform/core/app/resource_table.hpp"
#include "platform/core/app/service.hpp"
#include "platform/core/app/tray.hpp"

#include <boost/json/value.hpp>

#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace desk {

using SetupHook = std::function<std::expected<void, std::string>(const HostHandle&)>;
using WindowEventHandler = std::function<void(const std::shared_ptr<Window>&, const WindowEvent&)>;
using LoopCallback = std::function<void(const HostHandle&, const RunEvent&)>;

// Where a page wants to hear about something: a callback it registered in one of its web views.
struct PageCallback {
    std::string webview;
    std::int64_t callback = 0;
};

namespace detail {

class AppCore final : public LoopListener, public std::enable_shared_from_this<AppCore> {
  public:
    struct Parts {
        HostConfiguration configuration;
        PackageIdentity identity;
        std::optional<Image> icon;
        std::unique_ptr<Backend> backend;
        Paths paths;
        std::vector<std::unique_ptr<Service>> services;
        SetupHook setup;
        std::vector<WindowEventHandler> window_handlers;
        std::shared_ptr<ChildProcesses> processes;
        std::shared_ptr<AsyncRuntime> runtime;
        // Makes the web view of a window created from the configuration.
        std::function<WebViewSetup(AppCore&, const WindowDefinition&)> web_view_for;
    };

    explicit AppCore(Parts parts);
    ~AppCore() override;

    HostHandle handle() { return HostHandle(shared_from_this()); }

    StateRegistry& state() { return state_; }
    const Paths& paths() const { return parts_.paths; }
    const HostConfiguration& configuration() const { return parts_.configuration; }
    const PackageIdentity& identity() const { return parts_.identity; }
    const std::optional<Image>& icon() const { return parts_.icon; }
    ChildProcesses* processes() const { return parts_.processes.get(); }
    AsyncRuntime* runtime() const { return parts_.runtime.get(); }
    const std::vector<std::unique_ptr<Service>>& services() const { return parts_.services; }
    Backend& backend() { return *parts_.backend; }

    std::shared_ptr<Window> window(std::string_view label) const;
    std::vector<std::shared_ptr<Window>> windows() const;
    // Creates a window and its web view from a definition, on the main thread.
    std::expected<std::shared_ptr<Window>, std::string> create_window(const WindowDefinition& def);
    // Adds a window made elsewhere (a test's fake window).
    void add_window(std::shared_ptr<Window> window);

    std::expected<TrayIcon, std::string> add_tray(TrayIconDescription description);
    // Main thread only: replaces a tray icon's description (handlers included) and redraws it.
    std::expected<void, std::string> update_tray(TrayIconDescription description);
    std::expected<void, std::string> remove_tray(const std::string& id);
    // A copy of a tray icon's description, if there is one with that id (main thread only).
    std::optional<TrayIconDescription> tray(const std::string& id) const;

    // Objects the pages made, and the page callbacks their menu items report to.
    ResourceTable& resources() { return resources_; }
    void set_menu_callback(const MenuNode& item, PageCallback callback);
    // Calls a page callback with `payload`, in the page of its web view; any thread.
    void deliver_to_page(const PageCallback& callback, const boost::json::value& payload);

    // Sets up the services in registration order; stops at the first error or hand-over.
    std::expected<SetupFlow, std::string> set_up_services();

    // Runs the loop to its end and delivers the exit; gives the process's exit code.
    int run(LoopCallback callback);
    // Marks the loop as running with this callback, without running it (a test host drives it).
    void begin(LoopCallback callback);

    void request_exit(int code);
    void post(std::function<void()> work);
    bool is_main_thread() const;
    bool loop_running() const { return phase_.load() == Phase::Running; }
    // The code of the first exit request the loop handled, if any.
    std::optional<int> exit_requested() const;

    // LoopListener
    void on_window_event(const std::string& label, const WindowEvent& event) override;
    void on_tray_event(const std::string& tray_id, const TrayEvent& event) override;
    void on_menu_choice(const std::string& tray_id, const MenuChoice& choice) override;
    void on_quit_message() override;

    // The loop's first turn: windows from the configuration, the set-up step, the ready event.
    // False when it failed fatally (the failure is already reported and the loop told to stop).
    bool first_turn();
    // The end of the loop: the ExitEvent to the services and the callback, then clean-up.
    void deliver_exit(int code);

  private:
    enum class Phase { Assembling, Running, Exiting, Ended };

    void dispatch(const RunEvent& event);
    void handle_exit_request(int code);
    void clean_up();

    Parts parts_;
    StateRegistry state_;
    LoopCallback callback_;
    std::atomic<Phase> phase_{Phase::Assembling};
    std::optional<int> exit_code_;
    std::optional<int> setup_failure_;

    mutable std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;

    ResourceTable resources_;
    mutable std::mutex menu_callbacks_mutex_;
    std::map<const MenuNode*, PageCallback> menu_callbacks_;

    // Touched on the main thread only.
    std::map<std::string, TrayIconDescription> trays_;
    unsigned next_tray_id_ = 0;
};

} // namespace detail
} // namespace desk
