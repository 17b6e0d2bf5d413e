// Assembling and running the application: the builder collects services, the set-up step and
// window-event handlers; the build sets the services up; run hands the main thread to the loop.
#pragma once

#include "platform/core/app/app_core.hpp"
#include "platform/core/app/backend.hpp"
#include "platform/core/app/host_handle.hpp"
#include "platform/core/app/service.hpp"
#include "platform/core/context/application_context.hpp"
#include "platform/core/files/file_provider.hpp"
#include "platform/core/permissions/authority.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desk {

// The scheme under which web views get the application's own content: "desk://localhost/...".
inline constexpr std::string_view CONTENT_SCHEME = "desk";
inline constexpr std::string_view CONTENT_BASE = "desk://localhost";

// What the application is built from, taken from the application context.
struct AppInputs {
    HostConfiguration configuration;
    PackageIdentity identity;
    std::optional<Image> icon;
    std::shared_ptr<const FileProvider> files;            // the content web views are served
    std::shared_ptr<const PermissionAuthority> authority; // decides every call from a page
};

// Takes the application context apart; the build keeps its parts for the process's life.
AppInputs inputs_from(ApplicationContext context);

// Why a build did not give an application.
struct BuildStop {
    enum class Kind {
        Failed,     // a service's set-up failed; `error` says why
        HandedOver, // a service handed the launch to another process; end with code 0
    };
    Kind kind = Kind::Failed;
    std::string error;
};

class Application {
  public:
    HostHandle handle() const { return core_->handle(); }

    // Runs the loop on this thread until the application exits, delivers the exit, and gives
    // the exit code. A failed first turn (window or set-up step) gives 101 without an exit.
    int run_to_exit(LoopCallback callback);
    // The same, then ends the process with that code.
    [[noreturn]] void run(LoopCallback callback);

  private:
    friend class AppBuilder;
    explicit Application(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::AppCore> core_;
};

class AppBuilder {
  public:
    // The framework's defaults: its own services (the page's window, web-view, application,
    // path and event operations...) and a set-up step that does nothing.
    AppBuilder();

    // Services are set up, and see events, in the order they are registered here.
    AppBuilder& service(std::unique_ptr<Service> service);
    // Replaces the set-up step, which runs once at the loop's first turn.
    AppBuilder& setup(SetupHook hook);
    AppBuilder& on_window_event(WindowEventHandler handler);
    AppBuilder& processes(std::shared_ptr<ChildProcesses> facility);
    AppBuilder& runtime(std::shared_ptr<AsyncRuntime> runtime);

    std::expected<Application, BuildStop> build(AppInputs inputs,
                                                std::unique_ptr<Backend> backend) &&;
    std::expected<Application, BuildStop> build(ApplicationContext context,
                                                std::unique_ptr<Backend> backend) &&;

  private:
    std::vector<std::unique_ptr<Service>> services_;
    SetupHook setup_;
    std::vector<WindowEventHandler> window_handlers_;
    std::shared_ptr<ChildProcesses> processes_;
    std::shared_ptr<AsyncRuntime> runtime_;
};

} // namespace desk
