/*
 * Builds the permission catalogue: one ServicePermissions record for each of thirteen service
 * names. Each record has a single group named "default" whose members are entry identifiers, plus
 * a map of entries. In that map, an "allow-x" entry carries operation x in its allowed list and a
 * "deny-x" entry carries it in its denied list. The private service_* functions each build one
 * record, using groupe_defaut, autoriser and refuser. construire_catalogue then inserts the
 * records under their service names. The "core" record differs from the rest: its group members
 * name other services' default groups, and it has no entries.
 */
#include "config/permissions/permissions.hpp"

#include <initializer_list>
#include <string>

// Written out entry by entry, as configuration: nothing here is derived at run time, so
// what the host allows can be read off this file.

namespace vd {

namespace {

// Every service has one default group, under this name, and no other group.
constexpr std::string_view GROUPE_DEFAUT = "default";

// Builds the one group a service has. The members are copied as strings, in the order given, so
// the group lists exactly the identifiers the caller passes, duplicates included.
desk::PermissionGroup groupe_defaut(std::initializer_list<const char*> membres) {
    desk::PermissionGroup groupe;
    // Every service's group takes this same identifier, which is what the "service:default"
    // members of the core group refer to.
    groupe.identifier = std::string(GROUPE_DEFAUT);
    groupe.description = ""; // present and empty, unlike an entry's, which is absent
    for (const char* membre : membres)
        groupe.members.emplace_back(membre);
    return groupe;
}

// "allow-x" lets operation x be called; "deny-x" refuses it outright.
void autoriser(desk::EntryMap& entrees, const char* identifiant, const char* operation) {
    // Adds one allowing entry to the map. For example, autoriser(m, "allow-set-theme",
    // "set_theme") stores under "allow-set-theme" an entry whose allowed list is {"set_theme"} and
    // whose denied list is empty.
    desk::PermissionEntry entree;
    // The same identifier is both stored in the entry and passed as the map key, so the two always
    // agree for entries made here.
    entree.identifier = identifiant;
    // Exactly one operation per entry: an identifier never covers more than one operation.
    entree.allowed_operations.emplace_back(operation);
    desk::insert_entry(entrees, identifiant, std::move(entree));
}

void refuser(desk::EntryMap& entrees, const char* identifiant, const char* operation) {
    // Mirrors autoriser, but puts the operation in the denied list and leaves the allowed list
    // empty. For example, "deny-exit" becomes an entry with denied {"exit"}.
    desk::PermissionEntry entree;
    entree.identifier = identifiant;
    // Only the denied list is filled, so every entry made in this file has exactly one operation
    // in exactly one of its two lists.
    entree.denied_operations.emplace_back(operation);
    desk::insert_entry(entrees, identifiant, std::move(entree));
}

// The app service has sixteen operations, each with one allow entry and one deny entry. Its
// default group names only eight of the allow entries. The eight it leaves out are
// data-store-identifiers, default-window-icon, exit, hide, remove-data-store, set-dock-visibility,
// set-theme and show.
desk::ServicePermissions service_app() {
    desk::ServicePermissions service;
    service.default_group = groupe_defaut({
        "allow-version",
        "allow-name",
        "allow-framework-version",
        "allow-identifier",
        "allow-package-type",
        "allow-register-listener",
        "allow-remove-listener",
        "allow-supports-multiple-windows",
    });
    // Allow entries come first, in alphabetical order of identifier. The operation name is the
    // identifier with "allow-" dropped and hyphens turned into underscores:
    // "allow-data-store-identifiers" becomes "data_store_identifiers".
    autoriser(service.entries, "allow-data-store-identifiers", "data_store_identifiers");
    autoriser(service.entries, "allow-default-window-icon", "default_window_icon");
    autoriser(service.entries, "allow-exit", "exit");
    autoriser(service.entries, "allow-framework-version", "framework_version");
    autoriser(service.entries, "allow-hide", "hide");
    autoriser(service.entries, "allow-identifier", "identifier");
    autoriser(service.entries, "allow-name", "name");
    autoriser(service.entries, "allow-package-type", "package_type");
    autoriser(service.entries, "allow-register-listener", "register_listener");
    autoriser(service.entries, "allow-remove-data-store", "remove_data_store");
    autoriser(service.entries, "allow-remove-listener", "remove_listener");
    autoriser(service.entries, "allow-set-dock-visibility", "set_dock_visibility");
    autoriser(service.entries, "allow-set-theme", "set_theme");
    autoriser(service.entries, "allow-show", "show");
    autoriser(service.entries, "allow-supports-multiple-windows", "supports_multiple_windows");
    autoriser(service.entries, "allow-version", "version");
    // The deny block lists the same sixteen operations in the same order, each under "deny-" plus
    // the same hyphenated name.
    refuser(service.entries, "deny-data-store-identifiers", "data_store_identifiers");
    refuser(service.entries, "deny-default-window-icon", "default_window_icon");
    refuser(service.entries, "deny-exit", "exit");
    refuser(service.entries, "deny-framework-version", "framework_version");
    refuser(service.entries, "deny-hide", "hide");
    refuser(service.entries, "deny-identifier", "identifier");
    refuser(service.entries, "deny-name", "name");
    refuser(service.entries, "deny-package-type", "package_type");
    refuser(service.entries, "deny-register-listener", "register_listener");
    refuser(service.entries, "deny-remove-data-store", "remove_data_store");
    refuser(service.entries, "deny-remove-listener", "remove_listener");
    refuser(service.entries, "deny-set-dock-visibility", "set_dock_visibility");
    refuser(service.entries, "deny-set-theme", "set_theme");
    refuser(service.entries, "deny-show", "show");
    refuser(service.entries, "deny-supports-multiple-windows", "supports_multiple_windows");
    refuser(service.entries, "deny-version", "version");
    return service;
}

// Three operations, and all three allow entries are in the default group. This matches event,
// image, log, menu, path, resources and tray, where the group also names every allow entry.
desk::ServicePermissions service_autostart() {
    desk::ServicePermissions service;
    service.default_group = groupe_defaut({
        "allow-enable",
        "allow-disable",
        "allow-is-enabled",
    });
    // The group member "allow-is-enabled" matches this entry's identifier exactly, and it maps to
    // the operation "is_enabled".
    autoriser(service.entries, "allow-disable", "disable");
    autoriser(service.entries, "allow-enable", "enable");
    autoriser(service.entries, "allow-is-enabled", "is_enabled");
    refuser(service.entries, "deny-disable", "disable");
    refuser(service.entries, "deny-enable", "enable");
    refuser(service.entries, "deny-is-enabled", "is_enabled");
    return service;
}

// This service has no operations of its own. Its group lists nine of the other twelve services by
// their "service:default" group names. It does not list autostart, log or process.
desk::ServicePermissions service_core() {
    desk::ServicePermissions service;
    // The framework's own services, by their default groups.
    service.default_group = groupe_defaut({
        "path:default",
        "event:default",
        "window:default",
        "webview:default",
        "app:default",
        "image:default",
        "resources:default",
        "menu:default",
        "tray:default",
    });
    // The entry map is left empty, so the core record holds nothing but this group.
    return service;
}

// Four operations: listen, unlisten, emit and emit_to. All four allow entries are default-group
// members.
desk::ServicePermissions service_event() {
    desk::ServicePermissions service;
    service.default_group = groupe_defaut({
        "allow-listen",
        "allow-unlisten",
        "allow-emit",
        "allow-emit-to",
    });
    // "allow-emit-to" maps to "emit_to", following the same hyphen-to-underscore pattern as every
    // other entry in this file.
    autoriser(service.entries, "allow-emit", "emit");
    autoriser(service.entries, "allow-emit-to", "emit_to");
    autoriser(service.entries, "allow-listen", "listen");
    autoriser(service.entries, "allow-unlisten", "unlisten");
    refuser(service.entries, "deny-emit", "emit");
    refuser(service.entries, "deny-emit-to", "emit_to");
    refuser(service.entries, "deny-listen", "listen");
    refuser(service.entries, "deny-unlisten", "unlisten");
    return service;
}

// Five operations, all named in the default group. The identifier "allow-new" appears again in
// menu and tray, but each service keeps its own entry map, so the three entries stay apart.
desk::ServicePermissions service_image() {
    desk::ServicePermissions service;
    service.default_group = groupe_defaut({
        "allow-new",
        "allow-from-bytes",
        "allow-from-path",
        "allow-rgba",
        "allow-size",
    });
    // "allow-from-bytes" covers only "from_bytes". Reading from a path has its own entry,
    // "allow-from-path".
    autoriser(service.entries, "allow-from-bytes", "from_bytes");
    autoriser(service.entries, "allow-from-path", "from_path");
    autoriser(service.entries, "allow-new", "new");
    autoriser(service.entries, "allow-rgba", "rgba");
    autoriser(service.entries, "allow-size", "size");
    refuser(service.entries, "deny-from-bytes", "from_bytes");
    refuser(service.entries, "deny-from-path", "from_path");
    refuser(service.entries, "deny-new", "new");
    refuser(service.entries, "deny-rgba", "rgba");
    refuser(service.entries, "deny-size", "size");
    return service;
}

// The smallest service: a single operation, write, with one allow entry, one deny entry and a
// one-member default group.
desk::ServicePermissions service_log() {
    desk::ServicePermissions service;
    service.default_group = groupe_defaut({
        "allow-write",
    });
    autoriser(service.entries, "allow-write", "write");
    refuser(service.entries, "deny-write", "write");
    return service;
}

// Twenty-two operations, and the default group names all twenty-two allow entries. Its member
// order differs from the alphabetical order of the entries below.
desk::ServicePermissions service_menu() {
    desk::ServicePermissions service;
    service.default_group = groupe_defaut({
        "allow-new",
        "allow-append",
        "allow-prepend",
        "allow-insert",
        "allow-remove",
        "allow-remove-at",
        "allow-items",
        "allow-get",
        "allow-popup",
        "allow-create-default",
        "allow-set-as-app-menu",
        "allow-set-as-window-menu",
        "allow-text",
        "allow-set-text",
        "allow-is-enabled",
        "allow-set-enabled",
        "allow-set-accelerator",
        "allow-set-as-macos-window-menu",
        "allow-set-as-macos-help-menu",
        "allow-is-checked",
        "allow-set-checked",
        "allow-set-icon",
    });
    // The twenty-two allow entries, in alphabetical order. "allow-set-as-macos-help-menu" maps to
    // "set_as_macos_help_menu".
    autoriser(service.entries, "allow-append", "append");
    autoriser(service.entries, "allow-create-default", "create_default");
    autoriser(service.entries, "allow-get", "get");
    autoriser(service.entries, "allow-insert", "insert");
    autoriser(service.entries, "allow-is-checked", "is_checked");
    autoriser(service.entries, "allow-is-enabled", "is_enabled");
    autoriser(service.entries, "allow-items", "items");
    autoriser(service.entries, "allow-new", "new");
    autoriser(service.entries, "allow-popup", "popup");
    autoriser(service.entries, "allow-prepend", "prepend");
    autoriser(service.entries, "allow-remove", "remove");
    autoriser(service.entries, "allow-remove-at", "remove_at");
    autoriser(service.entries, "allow-set-accelerator", "set_accelerator");
    autoriser(service.entries, "allow-set-as-app-menu", "set_as_app_menu");
    autoriser(service.entries, "allow-set-as-macos-help-menu", "set_as_macos_help_menu");
    autoriser(service.entries, "allow-set-as-macos-window-menu", "set_as_macos_window_menu");
    autoriser(service.entries, "allow-set-as-window-menu", "set_as_window_menu");
    autoriser(service.entries, "allow-set-checked", "set_checked");
    autoriser(service.entries, "allow-set-enabled", "set_enabled");
    autoriser(service.entries, "allow-set-icon", "set_icon");
    autoriser(service.entries, "allow-set-text", "set_text");
    autoriser(service.entries, "allow-text", "text");
    // The deny block repeats the same twenty-two operations, in the same order as the allow block.
    refuser(service.entries, "deny-append", "append");
    refuser(service.entries, "deny-create-default", "create_default");
    refuser(service.entries, "deny-get", "get");
    refuser(service.entries, "deny-insert", "insert");
    refuser(service.entries, "deny-is-checked", "is_checked");
    refuser(service.entries, "deny-is-enabled", "is_enabled");
    refuser(service.entries, "deny-items", "items");
    refuser(service.entries, "deny-new", "new");
    refuser(service.entries, "deny-popup", "popup");
    refuser(service.entries, "deny-prepend", "prepend");
    refuser(service.entries, "deny-remove", "remove");
    refuser(service.entries, "deny-remove-at", "remove_at");
    refuser(service.entries, "deny-set-accelerator", "set_accelerator");
    refuser(service.entries, "deny-set-as-app-menu", "set_as_app_menu");
    refuser(service.entries, "deny-set-as-macos-help-menu", "set_as_macos_help_menu");
    refuser(service.entries, "deny-set-as-macos-window-menu", "set_as_macos_window_menu");
    refuser(service.entries, "deny-set-as-window-menu", "set_as_window_menu");
    refuser(service.entries, "deny-set-checked", "set_checked");
    refuser(service.entries, "deny-set-enabled", "set_enabled");
    refuser(service.entries, "deny-set-icon", "set_icon");
    refuser(service.entries, "deny-set-text", "set_text");
    refuser(service.entries, "deny-text", "text");
    return service;
}

// Eight path operations, all in the default group. For example, "allow-resolve-directory" maps to
// "resolve_directory".
desk::ServicePermissions service_path() {
    desk::ServicePermissions service;
    service.default_group = groupe_defaut({
        "allow-resolve-directory",
        "allow-resolve",
        "allow-normalize",
        "allow-join",
        "allow-dirname",
        "allow-extname",
        "allow-basename",
        "allow-is-absolute",
    });
    // Entries are added alphabetically, so basename comes first even though the group lists
    // resolve-directory first.
    autoriser(service.entries, "allow-basename", "basename");
    autoriser(service.entries, "allow-dirname", "dirname");
    autoriser(service.entries, "allow-extname", "extname");
    autoriser(service.entries, "allow-is-absolute", "is_absolute");
    autoriser(service.entries, "allow-join", "join");
    autoriser(service.entries, "allow-normalize", "normalize");
    autoriser(service.entries, "allow-resolve", "resolve");
    autoriser(service.entries, "allow-resolve-directory", "resolve_directory");
    refuser(service.entries, "deny-basename", "basename");
    refuser(service.entries, "deny-dirname", "dirname");
    refuser(service.entries, "deny-extname", "extname");
    refuser(service.entries, "deny-is-absolute", "is_absolute");
    refuser(service.entries, "deny-join", "join");
    refuser(service.entries, "deny-normalize", "normalize");
    refuser(service.entries, "deny-resolve", "resolve");
    refuser(service.entries, "deny-resolve-directory", "resolve_directory");
    return service;
}

// Five operations have entries, but the default group holds only "allow-open". So execute, kill,
// spawn and write_stdin each have allow and deny entries without being default-group members.
desk::ServicePermissions service_process() {
    desk::ServicePermissions service;
    service.default_group = groupe_defaut({
        "allow-open",
    });
    // "allow-write-stdin" maps to "write_stdin". Each of the five operations gets exactly one
    // allow entry here.
    autoriser(service.entries, "allow-execute", "execute");
    autoriser(service.entries, "allow-kill", "kill");
    autoriser(service.entries, "allow-open", "open");
    autoriser(service.entries, "allow-spawn", "spawn");
    autoriser(service.entries, "allow-write-stdin", "write_stdin");
    // One deny entry for each of the five operations, "deny-open" included, although "allow-open"
    // is in the default group.
    refuser(service.entries, "deny-execute", "execute");
    refuser(service.entries, "deny-kill", "kill");
    refuser(service.entries, "deny-open", "open");
    refuser(service.entries, "deny-spawn", "spawn");
    refuser(service.entries, "deny-write-stdin", "write_stdin");
    return service;
}

// A single operation, close. Its allow entry is the only default-group member.
desk::ServicePermissions service_resources() {
    desk::ServicePermissions service;
    service.default_group = groupe_defaut({
        "allow-close",
    });
    autoriser(service.entries, "allow-close", "close");
    refuser(service.entries, "deny-close", "close");
    return service;
}

// Twelve tray operations, and the default group names all twelve allow entries.
desk::ServicePermissions service_tray() {
    desk::ServicePermissions service;
    service.default_group = groupe_defaut({
        "allow-new",
        "allow-get-by-id",
        "allow-remove-by-id",
        "allow-set-icon",
        "allow-set-menu",
        "allow-set-tooltip",
        "allow-set-title",
        "allow-set-visible",
        "allow-set-temp-dir-path",
        "allow-set-icon-as-template",
        "allow-set-icon-with-template",
        "allow-set-show-menu-on-left-click",
    });
    // "allow-set-show-menu-on-left-click" maps to "set_show_menu_on_left_click", the longest
    // identifier in this service.
    autoriser(service.entries, "allow-get-by-id", "get_by_id");
    autoriser(service.entries, "allow-new", "new");
    autoriser(service.entries, "allow-remove-by-id", "remove_by_id");
    autoriser(service.entries, "allow-set-icon", "set_icon");
    autoriser(service.entries, "allow-set-icon-as-template", "set_icon_as_template");
    autoriser(service.entries, "allow-set-icon-with-template", "set_icon_with_template");
    autoriser(service.entries, "allow-set-menu", "set_menu");
    autoriser(service.entries, "allow-set-show-menu-on-left-click", "set_show_menu_on_left_click");
    autoriser(service.entries, "allow-set-temp-dir-path", "set_temp_dir_path");
    autoriser(service.entries, "allow-set-title", "set_title");
    autoriser(service.entries, "allow-set-tooltip", "set_tooltip");
    autoriser(service.entries, "allow-set-visible", "set_visible");
    refuser(service.entries, "deny-get-by-id", "get_by_id");
    refuser(service.entries, "deny-new", "new");
    refuser(service.entries, "deny-remove-by-id", "remove_by_id");
    refuser(service.entries, "deny-set-icon", "set_icon");
    refuser(service.entries, "deny-set-icon-as-template", "set_icon_as_template");
    refuser(service.entries, "deny-set-icon-with-template", "set_icon_with_template");
    refuser(service.entries, "deny-set-menu", "set_menu");
    refuser(service.entries, "deny-set-show-menu-on-left-click", "set_show_menu_on_left_click");
    refuser(service.entries, "deny-set-temp-dir-path", "set_temp_dir_path");
    refuser(service.entries, "deny-set-title", "set_title");
    refuser(service.entries, "deny-set-tooltip", "set_tooltip");
    refuser(service.entries, "deny-set-visible", "set_visible");
    return service;
}

// Eighteen operations, but the default group names only four: list, position, size and
// internal-toggle-devtools. The other fourteen, among them create, close, print and set-zoom, have
// entries but are not default-group members.
desk::ServicePermissions service_webview() {
    desk::ServicePermissions service;
    service.default_group = groupe_defaut({
        "allow-list",
        "allow-position",
        "allow-size",
        "allow-internal-toggle-devtools",
    });
    // The eighteen allow entries, alphabetical. Several operation names here, such as close, show
    // and set_size, also appear in the window service, but they are separate entries in a separate
    // map.
    autoriser(service.entries, "allow-clear-browsing-data", "clear_browsing_data");
    autoriser(service.entries, "allow-close", "close");
    autoriser(service.entries, "allow-create", "create");
    autoriser(service.entries, "allow-create-window", "create_window");
    autoriser(service.entries, "allow-hide", "hide");
    autoriser(service.entries, "allow-internal-toggle-devtools", "internal_toggle_devtools");
    autoriser(service.entries, "allow-list", "list");
    autoriser(service.entries, "allow-position", "position");
    autoriser(service.entries, "allow-print", "print");
    autoriser(service.entries, "allow-reparent", "reparent");
    autoriser(service.entries, "allow-set-auto-resize", "set_auto_resize");
    autoriser(service.entries, "allow-set-background-color", "set_background_color");
    autoriser(service.entries, "allow-set-focus", "set_focus");
    autoriser(service.entries, "allow-set-position", "set_position");
    autoriser(service.entries, "allow-set-size", "set_size");
    autoriser(service.entries, "allow-set-zoom", "set_zoom");
    autoriser(service.entries, "allow-show", "show");
    autoriser(service.entries, "allow-size", "size");
    // The deny block covers the same eighteen operations, in the same alphabetical order.
    refuser(service.entries, "deny-clear-browsing-data", "clear_browsing_data");
    refuser(service.entries, "deny-close", "close");
    refuser(service.entries, "deny-create", "create");
    refuser(service.entries, "deny-create-window", "create_window");
    refuser(service.entries, "deny-hide", "hide");
    refuser(service.entries, "deny-internal-toggle-devtools", "internal_toggle_devtools");
    refuser(service.entries, "deny-list", "list");
    refuser(service.entries, "deny-position", "position");
    refuser(service.entries, "deny-print", "print");
    refuser(service.entries, "deny-reparent", "reparent");
    refuser(service.entries, "deny-set-auto-resize", "set_auto_resize");
    refuser(service.entries, "deny-set-background-color", "set_background_color");
    refuser(service.entries, "deny-set-focus", "set_focus");
    refuser(service.entries, "deny-set-position", "set_position");
    refuser(service.entries, "deny-set-size", "set_size");
    refuser(service.entries, "deny-set-zoom", "set_zoom");
    refuser(service.entries, "deny-show", "show");
    refuser(service.entries, "deny-size", "size");
    return service;
}

// The largest service: seventy-nine operations, each with one allow entry and one deny entry. The
// default group names twenty-eight of them. Apart from internal-toggle-maximize, these are queries
// such as list, title, theme and the is-* checks. No set-*, show, hide, close, create or destroy
// entry is in the group.
desk::ServicePermissions service_window() {
    desk::ServicePermissions service;
    service.default_group = groupe_defaut({
        "allow-list",
        "allow-scale-factor",
        "allow-inner-position",
        "allow-outer-position",
        "allow-inner-size",
        "allow-outer-size",
        "allow-is-fullscreen",
        "allow-is-minimized",
        "allow-is-maximized",
        "allow-is-focused",
        "allow-is-decorated",
        "allow-is-resizable",
        "allow-is-maximizable",
        "allow-is-minimizable",
        "allow-is-closable",
        "allow-is-visible",
        "allow-is-enabled",
        "allow-title",
        "allow-current-monitor",
        "allow-primary-monitor",
        "allow-monitor-from-point",
        "allow-available-monitors",
        "allow-cursor-position",
        "allow-theme",
        "allow-is-always-on-top",
        "allow-activity-name",
        "allow-scene-identifier",
        "allow-internal-toggle-maximize",
    });
    // Seventy-nine allow entries in alphabetical order. "allow-set-visible-on-all-workspaces" runs
    // over two source lines but is still one call.
    autoriser(service.entries, "allow-activity-name", "activity_name");
    autoriser(service.entries, "allow-available-monitors", "available_monitors");
    autoriser(service.entries, "allow-center", "center");
    autoriser(service.entries, "allow-close", "close");
    autoriser(service.entries, "allow-create", "create");
    autoriser(service.entries, "allow-current-monitor", "current_monitor");
    autoriser(service.entries, "allow-cursor-position", "cursor_position");
    autoriser(service.entries, "allow-destroy", "destroy");
    autoriser(service.entries, "allow-hide", "hide");
    autoriser(service.entries, "allow-inner-position", "inner_position");
    autoriser(service.entries, "allow-inner-size", "inner_size");
    autoriser(service.entries, "allow-internal-toggle-maximize", "internal_toggle_maximize");
    autoriser(service.entries, "allow-is-always-on-top", "is_always_on_top");
    autoriser(service.entries, "allow-is-closable", "is_closable");
    autoriser(service.entries, "allow-is-decorated", "is_decorated");
    autoriser(service.entries, "allow-is-enabled", "is_enabled");
    autoriser(service.entries, "allow-is-focused", "is_focused");
    autoriser(service.entries, "allow-is-fullscreen", "is_fullscreen");
    autoriser(service.entries, "allow-is-maximizable", "is_maximizable");
    autoriser(service.entries, "allow-is-maximized", "is_maximized");
    autoriser(service.entries, "allow-is-minimizable", "is_minimizable");
    autoriser(service.entries, "allow-is-minimized", "is_minimized");
    autoriser(service.entries, "allow-is-resizable", "is_resizable");
    autoriser(service.entries, "allow-is-visible", "is_visible");
    autoriser(service.entries, "allow-list", "list");
    autoriser(service.entries, "allow-maximize", "maximize");
    autoriser(service.entries, "allow-minimize", "minimize");
    autoriser(service.entries, "allow-monitor-from-point", "monitor_from_point");
    autoriser(service.entries, "allow-outer-position", "outer_position");
    autoriser(service.entries, "allow-outer-size", "outer_size");
    autoriser(service.entries, "allow-primary-monitor", "primary_monitor");
    autoriser(service.entries, "allow-request-user-attention", "request_user_attention");
    autoriser(service.entries, "allow-scale-factor", "scale_factor");
    autoriser(service.entries, "allow-scene-identifier", "scene_identifier");
    autoriser(service.entries, "allow-set-always-on-bottom", "set_always_on_bottom");
    autoriser(service.entries, "allow-set-always-on-top", "set_always_on_top");
    autoriser(service.entries, "allow-set-background-color", "set_background_color");
    autoriser(service.entries, "allow-set-badge-count", "set_badge_count");
    autoriser(service.entries, "allow-set-badge-label", "set_badge_label");
    autoriser(service.entries, "allow-set-closable", "set_closable");
    autoriser(service.entries, "allow-set-content-protected", "set_content_protected");
    autoriser(service.entries, "allow-set-cursor-grab", "set_cursor_grab");
    autoriser(service.entries, "allow-set-cursor-icon", "set_cursor_icon");
    autoriser(service.entries, "allow-set-cursor-position", "set_cursor_position");
    autoriser(service.entries, "allow-set-cursor-visible", "set_cursor_visible");
    autoriser(service.entries, "allow-set-decorations", "set_decorations");
    autoriser(service.entries, "allow-set-effects", "set_effects");
    autoriser(service.entries, "allow-set-enabled", "set_enabled");
    autoriser(service.entries, "allow-set-focus", "set_focus");
    autoriser(service.entries, "allow-set-focusable", "set_focusable");
    autoriser(service.entries, "allow-set-fullscreen", "set_fullscreen");
    autoriser(service.entries, "allow-set-fullscreen-on-monitor", "set_fullscreen_on_monitor");
    autoriser(service.entries, "allow-set-icon", "set_icon");
    autoriser(service.entries, "allow-set-ignore-cursor-events", "set_ignore_cursor_events");
    autoriser(service.entries, "allow-set-max-size", "set_max_size");
    autoriser(service.entries, "allow-set-maximizable", "set_maximizable");
    autoriser(service.entries, "allow-set-min-size", "set_min_size");
    autoriser(service.entries, "allow-set-minimizable", "set_minimizable");
    autoriser(service.entries, "allow-set-overlay-icon", "set_overlay_icon");
    autoriser(service.entries, "allow-set-position", "set_position");
    autoriser(service.entries, "allow-set-progress-bar", "set_progress_bar");
    autoriser(service.entries, "allow-set-resizable", "set_resizable");
    autoriser(service.entries, "allow-set-shadow", "set_shadow");
    autoriser(service.entries, "allow-set-simple-fullscreen", "set_simple_fullscreen");
    autoriser(service.entries, "allow-set-size", "set_size");
    autoriser(service.entries, "allow-set-size-constraints", "set_size_constraints");
    autoriser(service.entries, "allow-set-skip-taskbar", "set_skip_taskbar");
    autoriser(service.entries, "allow-set-theme", "set_theme");
    autoriser(service.entries, "allow-set-title", "set_title");
    autoriser(service.entries, "allow-set-title-bar-style", "set_title_bar_style");
    // One entry only; the operation name continues on the next line.
    autoriser(service.entries, "allow-set-visible-on-all-workspaces",
              "set_visible_on_all_workspaces");
    autoriser(service.entries, "allow-show", "show");
    autoriser(service.entries, "allow-start-dragging", "start_dragging");
    autoriser(service.entries, "allow-start-resize-dragging", "start_resize_dragging");
    autoriser(service.entries, "allow-theme", "theme");
    autoriser(service.entries, "allow-title", "title");
    autoriser(service.entries, "allow-toggle-maximize", "toggle_maximize");
    autoriser(service.entries, "allow-unmaximize", "unmaximize");
    autoriser(service.entries, "allow-unminimize", "unminimize");
    // Seventy-nine deny entries, matching the allow block one for one and in the same order.
    refuser(service.entries, "deny-activity-name", "activity_name");
    refuser(service.entries, "deny-available-monitors", "available_monitors");
    refuser(service.entries, "deny-center", "center");
    refuser(service.entries, "deny-close", "close");
    refuser(service.entries, "deny-create", "create");
    refuser(service.entries, "deny-current-monitor", "current_monitor");
    refuser(service.entries, "deny-cursor-position", "cursor_position");
    refuser(service.entries, "deny-destroy", "destroy");
    refuser(service.entries, "deny-hide", "hide");
    refuser(service.entries, "deny-inner-position", "inner_position");
    refuser(service.entries, "deny-inner-size", "inner_size");
    refuser(service.entries, "deny-internal-toggle-maximize", "internal_toggle_maximize");
    refuser(service.entries, "deny-is-always-on-top", "is_always_on_top");
    refuser(service.entries, "deny-is-closable", "is_closable");
    refuser(service.entries, "deny-is-decorated", "is_decorated");
    refuser(service.entries, "deny-is-enabled", "is_enabled");
    refuser(service.entries, "deny-is-focused", "is_focused");
    refuser(service.entries, "deny-is-fullscreen", "is_fullscreen");
    refuser(service.entries, "deny-is-maximizable", "is_maximizable");
    refuser(service.entries, "deny-is-maximized", "is_maximized");
    refuser(service.entries, "deny-is-minimizable", "is_minimizable");
    refuser(service.entries, "deny-is-minimized", "is_minimized");
    refuser(service.entries, "deny-is-resizable", "is_resizable");
    refuser(service.entries, "deny-is-visible", "is_visible");
    refuser(service.entries, "deny-list", "list");
    refuser(service.entries, "deny-maximize", "maximize");
    refuser(service.entries, "deny-minimize", "minimize");
    refuser(service.entries, "deny-monitor-from-point", "monitor_from_point");
    refuser(service.entries, "deny-outer-position", "outer_position");
    refuser(service.entries, "deny-outer-size", "outer_size");
    refuser(service.entries, "deny-primary-monitor", "primary_monitor");
    refuser(service.entries, "deny-request-user-attention", "request_user_attention");
    refuser(service.entries, "deny-scale-factor", "scale_factor");
    refuser(service.entries, "deny-scene-identifier", "scene_identifier");
    refuser(service.entries, "deny-set-always-on-bottom", "set_always_on_bottom");
    refuser(service.entries, "deny-set-always-on-top", "set_always_on_top");
    refuser(service.entries, "deny-set-background-color", "set_background_color");
    refuser(service.entries, "deny-set-badge-count", "set_badge_count");
    refuser(service.entries, "deny-set-badge-label", "set_badge_label");
    refuser(service.entries, "deny-set-closable", "set_closable");
    refuser(service.entries, "deny-set-content-protected", "set_content_protected");
    refuser(service.entries, "deny-set-cursor-grab", "set_cursor_grab");
    refuser(service.entries, "deny-set-cursor-icon", "set_cursor_icon");
    refuser(service.entries, "deny-set-cursor-position", "set_cursor_position");
    refuser(service.entries, "deny-set-cursor-visible", "set_cursor_visible");
    refuser(service.entries, "deny-set-decorations", "set_decorations");
    refuser(service.entries, "deny-set-effects", "set_effects");
    refuser(service.entries, "deny-set-enabled", "set_enabled");
    refuser(service.entries, "deny-set-focus", "set_focus");
    refuser(service.entries, "deny-set-focusable", "set_focusable");
    refuser(service.entries, "deny-set-fullscreen", "set_fullscreen");
    refuser(service.entries, "deny-set-fullscreen-on-monitor", "set_fullscreen_on_monitor");
    refuser(service.entries, "deny-set-icon", "set_icon");
    refuser(service.entries, "deny-set-ignore-cursor-events", "set_ignore_cursor_events");
    refuser(service.entries, "deny-set-max-size", "set_max_size");
    refuser(service.entries, "deny-set-maximizable", "set_maximizable");
    refuser(service.entries, "deny-set-min-size", "set_min_size");
    refuser(service.entries, "deny-set-minimizable", "set_minimizable");
    refuser(service.entries, "deny-set-overlay-icon", "set_overlay_icon");
    refuser(service.entries, "deny-set-position", "set_position");
    refuser(service.entries, "deny-set-progress-bar", "set_progress_bar");
    refuser(service.entries, "deny-set-resizable", "set_resizable");
    refuser(service.entries, "deny-set-shadow", "set_shadow");
    refuser(service.entries, "deny-set-simple-fullscreen", "set_simple_fullscreen");
    refuser(service.entries, "deny-set-size", "set_size");
    refuser(service.entries, "deny-set-size-constraints", "set_size_constraints");
    refuser(service.entries, "deny-set-skip-taskbar", "set_skip_taskbar");
    refuser(service.entries, "deny-set-theme", "set_theme");
    refuser(service.entries, "deny-set-title", "set_title");
    refuser(service.entries, "deny-set-title-bar-style", "set_title_bar_style");
    refuser(service.entries, "deny-set-visible-on-all-workspaces", "set_visible_on_all_workspaces");
    refuser(service.entries, "deny-show", "show");
    refuser(service.entries, "deny-start-dragging", "start_dragging");
    refuser(service.entries, "deny-start-resize-dragging", "start_resize_dragging");
    refuser(service.entries, "deny-theme", "theme");
    refuser(service.entries, "deny-title", "title");
    refuser(service.entries, "deny-toggle-maximize", "toggle_maximize");
    refuser(service.entries, "deny-unmaximize", "unmaximize");
    refuser(service.entries, "deny-unminimize", "unminimize");
    return service;
}

} // namespace

// Assembles the catalogue from the thirteen service records, each inserted under a short service
// name. The default-group members of the core record use these same names, such as
// "window:default" for the record inserted as "window".
desk::PermissionCatalogue construire_catalogue() {
    desk::PermissionCatalogue catalogue;
    // Services are inserted in alphabetical order of name. Each service_* call builds a fresh
    // record that is handed straight to desk::insert_service.
    desk::insert_service(catalogue, "app", service_app());
    desk::insert_service(catalogue, "autostart", service_autostart());
    // Core is inserted third. Its group refers to services inserted both before it (app, event,
    // image) and after it (menu, path, resources, tray, webview, window).
    desk::insert_service(catalogue, "core", service_core());
    desk::insert_service(catalogue, "event", service_event());
    desk::insert_service(catalogue, "image", service_image());
    desk::insert_service(catalogue, "log", service_log());
    desk::insert_service(catalogue, "menu", service_menu());
    desk::insert_service(catalogue, "path", service_path());
    desk::insert_service(catalogue, "process", service_process());
    desk::insert_service(catalogue, "resources", service_resources());
    desk::insert_service(catalogue, "tray", service_tray());
    desk::insert_service(catalogue, "webview", service_webview());
    desk::insert_service(catalogue, "window", service_window());
    // The finished catalogue is returned by value. construire_contexte pairs it with the
    // permission table to build the authority.
    return catalogue;
}

} // namespace vd
