// The handle to the running application that the set-up step, every handler, services and
// worker threads receive. Cheap to copy; usable from any thread.
#pragma once

#include "platform/core/app/paths.hpp"
#include "platform/core/app/state_registry.hpp"
#include "platform/core/app/window.hpp"
#include "platform/core/context/host_configuration.hpp"
#include "platform/core/context/image.hpp"
#include "platform/core/context/package_identity.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace desk {

class ChildProcesses; // the child-process facility (platform/core/process)
class AsyncRuntime;   // the asynchronous task runtime (platform/core/runtime)

namespace detail {
class AppCore;
}

class HostHandle {
  public:
    explicit HostHandle(std::shared_ptr<detail::AppCore> core);

    StateRegistry& state() const;
    // The window with this label, or nullptr.
    std::shared_ptr<Window> window(std::string_view label) const;
    std::vector<std::shared_ptr<Window>> windows() const;
    const Paths& paths() const;
    const HostConfiguration& config() const;
    const PackageIdentity& package_info() const;
    const std::optional<Image>& default_window_icon() const;

    // The facilities the application was built with; ending the process when one is missing,
    // which is a fault of the program's assembly, not of its run.
    ChildProcesses& processes() const;
    AsyncRuntime& runtime() const;

    // Queued: the loop handles it at its next turn, and nothing refuses it.
    void request_exit(int code) const;
    // Runs `work` at the main loop's next turn; from any thread.
    void run_on_main_thread(std::function<void()> work) const;
    bool is_main_thread() const;

    detail::AppCore& core() const { return *core_; }

  private:
    std::shared_ptr<detail::AppCore> core_;
};

} // namespace desk
