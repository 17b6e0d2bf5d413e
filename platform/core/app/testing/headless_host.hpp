// An application without a display, for tests of code that takes a HostHandle: windows are
// FakeWindows, tray icons are kept as descriptions, and main-thread work waits in a queue that
// the test runs when it chooses. Exit requests are recorded instead of ending anything.
#pragma once

#include "platform/core/app/app_core.hpp"
#include "platform/core/app/host_handle.hpp"
#include "platform/core/app/testing/fake_window.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desk::testing {

struct HeadlessOptions {
    // Windows made hidden, as the configuration would create them; "main" by default.
    std::vector<std::string> windows = {"main"};
    std::string identifier = "com.example.headless";
    std::optional<Image> icon;
    Paths::Environment environment; // the process's variables when empty
    std::vector<std::unique_ptr<Service>> services;
    std::vector<WindowEventHandler> window_handlers;
    std::shared_ptr<ChildProcesses> processes;
    std::shared_ptr<AsyncRuntime> runtime;
    LoopCallback callback;
};

class HeadlessHost {
  public:
    explicit HeadlessHost(HeadlessOptions options = {});
    ~HeadlessHost();

    HostHandle handle() const;
    // The fake behind a window label, or nullptr.
    FakeWindow* window(const std::string& label) const;

    // Runs the main-thread work queued so far (and whatever it queues in turn).
    void run_pending();
    // The code of the exit request the loop has handled, if any (run_pending first).
    std::optional<int> exit_requested() const;
    // Ends the loop as the real one does: the ExitEvent, then the clean-up.
    void deliver_exit(int code);

    // The tray icons built so far, by id.
    const std::map<std::string, TrayIconDescription>& trays() const;
    std::vector<std::string> removed_trays() const;

    // What the user and the system do.
    void click_tray(const TrayEvent& event, const std::string& tray_id = {});
    void choose_menu(const std::string& item_id, const std::string& tray_id = {});
    void quit_message();

  private:
    class Backend;
    Backend* backend_;
    std::shared_ptr<detail::AppCore> core_;
};

} // namespace desk::testing
