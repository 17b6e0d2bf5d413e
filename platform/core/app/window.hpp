// A window of the application as every part of the program sees it, whatever draws it.
// Every operation may be called from any thread; a backend carries it to its own thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace desk {

// Failures of window operations are texts; callers that must not fail simply drop them.
using WindowResult = std::expected<void, std::string>;
template <class T> using WindowValue = std::expected<T, std::string>;

struct PhysicalPosition {
    std::int32_t x = 0, y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};
struct PhysicalSize {
    std::uint32_t width = 0, height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct Monitor {
    std::optional<std::string> name;
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor = 1.0;
};

// The monitor that holds the point (physical pixels, fractions kept): the one whose pixel
// (floor(x), floor(y)) it is, so that a point a fraction left of or above a monitor's first pixel
// lies on the monitor beside it. Nothing when no monitor holds it.
inline std::optional<Monitor> monitor_holding(const std::vector<Monitor>& monitors, double x,
                                              double y) {
    const double px = std::floor(x), py = std::floor(y);
    for (const auto& monitor : monitors) {
        const double left = monitor.position.x, top = monitor.position.y;
        if (px >= left && px < left + monitor.size.width && py >= top &&
            py < top + monitor.size.height)
            return monitor;
    }
    return std::nullopt;
}

enum class WindowTheme { Light, Dark };

class Window {
  public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;

    // Changes.
    virtual WindowResult show() = 0;
    virtual WindowResult hide() = 0;
    virtual WindowResult minimize() = 0;
    virtual WindowResult unminimize() = 0;
    virtual WindowResult set_focus() = 0;
    // Moves the window with the pointer until the primary button is released.
    virtual WindowResult start_dragging() = 0;
    // Asks the window to close: the application's handlers see a CloseRequest and may refuse it.
    virtual WindowResult close() = 0;
    virtual WindowResult toggle_maximize() = 0;
    // Opens or closes the web view's developer tools, where the window allows them.
    virtual WindowResult toggle_devtools() = 0;
    // Runs a script in the page of the window's web view, without waiting for it.
    virtual WindowResult evaluate_script(std::string script) = 0;

    // Queries.
    virtual WindowValue<bool> is_visible() const = 0;
    virtual WindowValue<bool> is_minimized() const = 0;
    virtual WindowValue<bool> is_maximized() const = 0;
    virtual WindowValue<bool> is_focused() const = 0;
    virtual WindowValue<bool> is_fullscreen() const = 0;
    virtual WindowValue<bool> is_decorated() const = 0;
    virtual WindowValue<bool> is_resizable() const = 0;
    virtual WindowValue<bool> is_maximizable() const = 0;
    virtual WindowValue<bool> is_minimizable() const = 0;
    virtual WindowValue<bool> is_closable() const = 0;
    virtual WindowValue<bool> is_enabled() const = 0;
    virtual WindowValue<bool> is_always_on_top() const = 0;
    virtual WindowValue<std::string> title() const = 0;
    virtual WindowValue<double> scale_factor() const = 0;
    virtual WindowValue<PhysicalPosition> inner_position() const = 0;
    virtual WindowValue<PhysicalPosition> outer_position() const = 0;
    virtual WindowValue<PhysicalSize> inner_size() const = 0;
    virtual WindowValue<PhysicalSize> outer_size() const = 0;
    virtual WindowValue<WindowTheme> theme() const = 0;
    virtual WindowValue<std::optional<Monitor>> current_monitor() const = 0;
    virtual WindowValue<std::optional<Monitor>> primary_monitor() const = 0;
    virtual WindowValue<std::optional<Monitor>> monitor_from_point(double x, double y) const = 0;
    virtual WindowValue<std::vector<Monitor>> available_monitors() const = 0;
    virtual WindowValue<PhysicalPosition> cursor_position() const = 0;
};

} // namespace desk
