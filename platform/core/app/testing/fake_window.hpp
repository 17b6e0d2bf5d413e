// A window without a screen for tests: it keeps its state, records every operation in order and
// can be told to fail some of them.
#pragma once

#include "platform/core/app/backend.hpp"
#include "platform/core/app/window.hpp"

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace desk::testing {

class FakeWindow final : public Window {
  public:
    FakeWindow(std::string label, bool visible, LoopListener* listener);

    // Operations named here ("show", "hide", "minimize", "unminimize", "set_focus", ...) fail.
    void fail(std::set<std::string> operations);
    // Every operation called so far, by name, oldest first.
    std::vector<std::string> calls() const;
    void clear_calls();
    bool visible() const;
    bool minimized() const;
    bool focused() const;
    bool destroyed() const;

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
    // Every script run in the fake page so far.
    std::vector<std::string> scripts() const;

    WindowValue<bool> is_visible() const override;
    WindowValue<bool> is_minimized() const override;
    WindowValue<bool> is_maximized() const override;
    WindowValue<bool> is_focused() const override;
    WindowValue<bool> is_fullscreen() const override { return false; }
    WindowValue<bool> is_decorated() const override { return false; }
    WindowValue<bool> is_resizable() const override { return false; }
    WindowValue<bool> is_maximizable() const override { return true; }
    WindowValue<bool> is_minimizable() const override { return true; }
    WindowValue<bool> is_closable() const override { return true; }
    WindowValue<bool> is_enabled() const override { return true; }
    WindowValue<bool> is_always_on_top() const override { return false; }
    WindowValue<std::string> title() const override { return std::string("fake"); }
    WindowValue<double> scale_factor() const override { return 1.0; }
    WindowValue<PhysicalPosition> inner_position() const override { return PhysicalPosition{}; }
    WindowValue<PhysicalPosition> outer_position() const override { return PhysicalPosition{}; }
    WindowValue<PhysicalSize> inner_size() const override { return PhysicalSize{460, 640}; }
    WindowValue<PhysicalSize> outer_size() const override { return PhysicalSize{460, 640}; }
    WindowValue<WindowTheme> theme() const override { return WindowTheme::Light; }
    WindowValue<std::optional<Monitor>> current_monitor() const override { return std::nullopt; }
    WindowValue<std::optional<Monitor>> primary_monitor() const override { return std::nullopt; }
    WindowValue<std::optional<Monitor>> monitor_from_point(double x, double y) const override {
        return monitor_holding(available_monitors().value(), x, y);
    }
    WindowValue<std::vector<Monitor>> available_monitors() const override;
    // The monitors the fake screen has (none at first).
    void set_monitors(std::vector<Monitor> monitors);
    WindowValue<PhysicalPosition> cursor_position() const override { return PhysicalPosition{}; }

  private:
    WindowResult record(const std::string& operation);

    std::string label_;
    LoopListener* listener_;
    mutable std::mutex mutex_;
    std::set<std::string> failing_;
    std::vector<Monitor> monitors_;
    std::vector<std::string> calls_;
    std::vector<std::string> scripts_;
    bool visible_;
    bool minimized_ = false;
    bool maximized_ = false;
    bool focused_ = false;
    bool destroyed_ = false;
};

} // namespace desk::testing
