// The events the application's handlers receive: window events, tray-icon mouse events, menu
// choices, and the events of the loop itself from its first turn to its end.
#pragma once

#include "platform/core/app/window.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace desk {

// A window asks to close. A handler that refuses it keeps the window alive.
class CloseRequest {
  public:
    CloseRequest() : refused_(std::make_shared<bool>(false)) {}
    void prevent_close() const { *refused_ = true; }
    bool is_prevented() const { return *refused_; }

  private:
    // Shared so that copies handed to several handlers all refuse the same request.
    std::shared_ptr<bool> refused_;
};

struct WindowDestroyed {};
struct WindowFocused {
    bool focused = false;
};
struct WindowMoved {
    PhysicalPosition position;
};
struct WindowResized {
    PhysicalSize size;
};
struct WindowScaleChanged {
    double scale_factor = 1.0;
};
struct WindowThemeChanged {
    WindowTheme theme = WindowTheme::Light;
};

using WindowEvent = std::variant<CloseRequest, WindowDestroyed, WindowFocused, WindowMoved,
                                 WindowResized, WindowScaleChanged, WindowThemeChanged>;

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Pressed, Released };

struct TrayRect {
    PhysicalPosition position;
    PhysicalSize size;
};

// One mouse event over a tray icon.
struct TrayEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    Kind kind = Kind::Click;
    MouseButton button = MouseButton::Left;           // Click and DoubleClick only
    ButtonState button_state = ButtonState::Released; // Click only
    std::string id;
    PhysicalPosition position; // the pointer, in physical pixels
    TrayRect rect;             // the icon on the screen
};

class MenuNode;

// The id of the chosen menu item, and the item itself.
struct MenuChoice {
    std::string id;
    std::shared_ptr<MenuNode> item; // null when the choice came from elsewhere (a test)
};

// The loop's own events, as the services' hooks and the loop callback see them.
struct ReadyEvent {};
// An exit was asked for; nothing refuses it, the loop ends at its next turn.
struct ExitRequestedEvent {
    int code = 0;
};
// The loop has ended; delivered once, before the framework cleans up.
struct ExitEvent {
    int code = 0;
};
struct WindowEventRecord {
    std::string label;
    WindowEvent event;
};

using RunEvent = std::variant<ReadyEvent, ExitRequestedEvent, ExitEvent, WindowEventRecord,
                              TrayEvent, MenuChoice>;

} // namespace desk
