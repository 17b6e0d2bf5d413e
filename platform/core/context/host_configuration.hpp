// The host's configuration record: identity, its windows, build and packaging settings.
// It is written once from constants when the process starts and never changed afterwards.
#pragma once

#include "platform/core/context/url.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace desk {

// Where a window's start page comes from: a path inside the host's own content, or a URL.
struct AppPath {
    // A relative path such as the default "index.html" in WindowDefinition; the defaulted equality
    // makes two values equal exactly when their paths compare equal.
    std::filesystem::path path;
    bool operator==(const AppPath&) const = default;
};
using WindowUrl = std::variant<AppPath, Url>;

// Four 8-bit channels, each 0 to 255; the defaulted equality compares all four, so colours that
// differ only in alpha are unequal.
struct Colour {
    std::uint8_t red, green, blue, alpha;
    bool operator==(const Colour&) const = default;
};

// Held as std::optional in WindowDefinition, so a window can leave the theme unset as a third
// state besides Light and Dark.
enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay }; // the first is the default
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

struct LogicalPosition {
    double x, y;
    bool operator==(const LogicalPosition&) const = default;
};
// Serves both as a plain size and as the margin alternative of PreventOverflow.
struct LogicalSize {
    double width, height;
    bool operator==(const LogicalSize&) const = default;
};
// Keep the window inside the monitor: either on/off, or with a margin.
using PreventOverflow = std::variant<bool, LogicalSize>;

// Every member starts empty or absent; the whole struct is itself optional in WindowDefinition, so
// an absent value there differs from a present but empty one.
struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<std::string> state;
    std::optional<double> radius;
    std::optional<Colour> colour;
};

// One window of the record. Every key has a fixed default (the member initialisers).
struct WindowDefinition {
    // The default label; nothing in this record checks that the labels of the entries in
    // AppSettings::windows are unique.
    std::string label = "main";
    bool create = true;
    // Defaults to the AppPath alternative, so a window that sets no url opens index.html from the
    // host's own content rather than a remote address.
    WindowUrl url = AppPath{"index.html"};
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    // The position is absent by default, unlike width and height, which always carry a size (800
    // by 600 unless changed).
    std::optional<double> x;
    std::optional<double> y;
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    // Three states: absent, a plain on/off flag, or a LogicalSize margin; a present optional
    // holding false is distinct from an absent one.
    std::optional<PreventOverflow> prevent_overflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title = "Application";
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> window_classname;
    bool no_redirection_bitmap = false;
    std::optional<Theme> theme;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    std::optional<LogicalPosition> traffic_light_position;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    bool shadow = true;
    std::optional<WindowEffects> window_effects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<Url> proxy_url;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    // Tri-state: absent leaves the choice unmade, while true and false are explicit settings.
    std::optional<bool> devtools;
    std::optional<Colour> background_color;
    std::optional<BackgroundThrottling> background_throttling;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    bool disable_input_accessory_view = false;
    std::optional<std::filesystem::path> data_directory;
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
    bool limit_navigations_to_app_bound_domains = false;
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;
    bool general_autofill_enabled = true;
};

// Security settings of the application; this host sets none.
struct SecuritySettings {
    std::optional<std::string> content_security_policy;
    std::optional<std::string> dev_content_security_policy;
    bool freeze_prototype = false;
    bool dangerous_disable_asset_csp_modification = false;
    std::vector<std::string> capabilities;
    std::optional<std::string> pattern;
};

struct TraySettings {
    std::filesystem::path icon_path;
    std::optional<std::string> tooltip;
};

// windows starts empty; the WindowDefinition defaults apply only to entries actually added, so an
// empty list describes no windows at all.
struct AppSettings {
    std::vector<WindowDefinition> windows;
    SecuritySettings security;
    std::optional<TraySettings> tray;
    bool macos_private_api = false;
    bool with_global_api = false;
    bool enable_gtk_app_id = false;
};

struct BuildSettings {
    std::optional<std::string> runner;
    std::optional<Url> dev_url;
    std::optional<std::filesystem::path> frontend_dist;
    std::optional<std::string> before_dev_command;
    std::optional<std::string> before_build_command;
    std::optional<std::string> before_bundle_command;
    std::vector<std::string> features;
    bool remove_unused_commands = false;
    // The interface's build output is compiled into the executable rather than read at run time.
    bool embed_frontend = false;
};

// Per-platform packaging sections; their defaults come from their own constructors.
struct WindowsPackaging {
    // Only three fields of this section have non-empty defaults: the digest algorithm, allowed
    // downgrades and the install mode. All are plain strings or flags that nothing here validates.
    std::optional<std::string> certificate_thumbprint;
    std::string digest_algorithm = "sha256";
    std::optional<std::string> timestamp_url;
    bool allow_downgrades = true;
    std::string webview_install_mode = "downloadBootstrapper";
    std::unordered_map<std::string, std::string> extra_files;
};
struct LinuxPackaging {
    std::vector<std::string> depends;
    std::unordered_map<std::string, std::string> files;
};
struct MacOsPackaging {
    // Kept as a string rather than a SemVer; "10.13" has only two components and would not pass
    // parse_semver.
    std::string minimum_system_version = "10.13";
    std::unordered_map<std::string, std::string> files;
};

// active is the one packaging flag that defaults to true; every list starts empty and every text
// field starts absent.
struct PackagingSettings {
    bool active = true;
    std::vector<std::string> targets;
    std::vector<std::string> icons;
    // The optional around the vector tells an absent list apart from an explicitly empty one.
    std::optional<std::vector<std::string>> external_binaries;
    std::vector<std::string> resources;
    std::optional<std::string> publisher;
    std::optional<std::string> homepage;
    std::optional<std::string> copyright;
    std::optional<std::string> category;
    std::optional<std::string> short_description;
    std::optional<std::string> long_description;
    bool create_updater_artifacts = false;
    WindowsPackaging windows_packaging;
    LinuxPackaging linux_packaging;
    MacOsPackaging macos_packaging;
};

// Settings of a service, by section name. No service of this host takes any.
using ServiceSettings = std::map<std::string, std::string>;

// identifier is the only identity field that is not optional, yet it starts empty; services maps a
// service's key to its ServiceSettings and stays empty when no service takes settings.
struct HostConfiguration {
    std::optional<std::string> product_name;
    std::optional<std::string> version;
    std::string identifier;
    std::optional<std::string> main_binary_name;
    AppSettings app;
    BuildSettings build;
    PackagingSettings bundle;
    std::unordered_map<std::string, ServiceSettings> services;
};

} // namespace desk
