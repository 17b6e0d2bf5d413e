// The identifiers of the host's services and the names of the operations that the host
// itself carries out, so that a call that passed the check can be routed to its handler.
// Every name here is part of a command key (see command_key.hpp).
#pragma once

#include <string_view>

namespace desk::service {

inline constexpr std::string_view core = "core";
// The web-view framework's own services.
inline constexpr std::string_view app = "app";
inline constexpr std::string_view event = "event";
inline constexpr std::string_view image = "image";
inline constexpr std::string_view menu = "menu";
inline constexpr std::string_view path = "path";
inline constexpr std::string_view resources = "resources";
inline constexpr std::string_view tray = "tray";
inline constexpr std::string_view webview = "webview";
inline constexpr std::string_view window = "window";
// The facilities a host registers.
inline constexpr std::string_view autostart = "autostart";
inline constexpr std::string_view log = "log";
inline constexpr std::string_view process = "process";
// Internal: the service behind the streaming-channel command. It offers no permission
// and needs none: its one command always passes the gate.
inline constexpr std::string_view channel = "__channel__";

} // namespace desk::service

namespace desk::operation {

namespace window {
inline constexpr std::string_view start_dragging = "start_dragging";
inline constexpr std::string_view minimize = "minimize";
inline constexpr std::string_view close = "close"; // asks for the close; the host may refuse
inline constexpr std::string_view internal_toggle_maximize = "internal_toggle_maximize";
} // namespace window

namespace webview {
inline constexpr std::string_view internal_toggle_devtools = "internal_toggle_devtools";
} // namespace webview

namespace autostart {
inline constexpr std::string_view enable = "enable";
inline constexpr std::string_view disable = "disable";
inline constexpr std::string_view is_enabled = "is_enabled";
} // namespace autostart

namespace channel {
// Fetches the pending data of a streaming channel that the host opened towards the page.
inline constexpr std::string_view fetch = "fetch";
} // namespace channel

} // namespace desk::operation

namespace desk {

// "desk:__channel__|fetch": the one key that passes the gate without any grant.
inline constexpr std::string_view channel_fetch_key = "desk:__channel__|fetch";

} // namespace desk
