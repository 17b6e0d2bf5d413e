/*
 * Builds the permission table that lists which host commands the interface may call.
 * construire_table calls accorder once per command key, 98 keys in all, each written as a service
 * and a command joined by a bar. For each key, accorder compiles the caller's window label
 * pattern, places it in a fresh CommandGrant, wraps that grant in a one-element vector and inserts
 * it under the key in the table's allowed map. Once every key is in, the table is marked so the
 * application's own commands are not held to it, and it is returned by value. A pattern that fails
 * to compile is reported through desk::fail_unchecked at the first key.
 */
#include "config/permissions/permissions.hpp"

#include "platform/core/context/fatal_error.hpp"

#include <string>
#include <vector>

namespace vd {

namespace {

// One grant: the windows whose label matches `motif_fenetre`, the host's own content only,
// no scope. Each grant compiles its own copy of the pattern.
void accorder(desk::GrantMap& autorises, const char* cle, std::string_view motif_fenetre) {
    // The same pattern text is compiled on each call, once per key, so every grant owns a pattern
    // object of its own. The cost is 98 compilations of identical text while the host starts.
    auto motif = desk::GlobPattern::compile(motif_fenetre);
    // compile returns an expected-like result. On failure, the debug text of its error is the only
    // message passed to fail_unchecked, so a malformed pattern is reported here, at the first key
    // to be granted.
    if (!motif)
        desk::fail_unchecked(motif.error().debug_text());
    // Only window_labels is filled in. Every other member of the grant keeps whatever its default
    // constructor gives it.
    desk::CommandGrant grant;
    // The compiled pattern is moved out of the result, which is not read again.
    grant.window_labels.push_back(std::move(*motif));
    // Each key gets a list holding exactly one grant, so every grant of a key names this one
    // pattern.
    std::vector<desk::CommandGrant> grants;
    grants.push_back(std::move(grant));
    // The key text and the grant list go to insert_key. The list is moved in, so nothing built in
    // this call is kept by accorder afterwards.
    desk::insert_key(autorises, cle, std::move(grants));
}

} // namespace

// The framework's default sets of its own services (application information, events,
// images, menus, paths, resources, the tray, web-view and window queries with the
// internal maximise and developer-tools toggles), start with Windows, and the three window
// operations of the interface's own title bar: dragging, minimising, asking to close.
desk::PermissionTable construire_table(std::string_view motif_fenetre) {
    // Starts from a default table. Only the allowed map and application_commands are set below;
    // everything else keeps the table's defaults.
    desk::PermissionTable table;
    // Keys run in byte order, grouped by service, and each appears once. To grant a new command,
    // add one call in its sorted place so a duplicate would sit next to its twin. Deleting a call
    // leaves that key out of the table.
    accorder(table.allowed, "desk:app|framework_version", motif_fenetre);
    accorder(table.allowed, "desk:app|identifier", motif_fenetre);
    accorder(table.allowed, "desk:app|name", motif_fenetre);
    accorder(table.allowed, "desk:app|package_type", motif_fenetre);
    accorder(table.allowed, "desk:app|register_listener", motif_fenetre);
    accorder(table.allowed, "desk:app|remove_listener", motif_fenetre);
    accorder(table.allowed, "desk:app|supports_multiple_windows", motif_fenetre);
    accorder(table.allowed, "desk:app|version", motif_fenetre);
    accorder(table.allowed, "desk:autostart|disable", motif_fenetre);
    accorder(table.allowed, "desk:autostart|enable", motif_fenetre);
    accorder(table.allowed, "desk:autostart|is_enabled", motif_fenetre);
    accorder(table.allowed, "desk:event|emit", motif_fenetre);
    accorder(table.allowed, "desk:event|emit_to", motif_fenetre);
    accorder(table.allowed, "desk:event|listen", motif_fenetre);
    accorder(table.allowed, "desk:event|unlisten", motif_fenetre);
    accorder(table.allowed, "desk:image|from_bytes", motif_fenetre);
    accorder(table.allowed, "desk:image|from_path", motif_fenetre);
    accorder(table.allowed, "desk:image|new", motif_fenetre);
    accorder(table.allowed, "desk:image|rgba", motif_fenetre);
    accorder(table.allowed, "desk:image|size", motif_fenetre);
    accorder(table.allowed, "desk:menu|append", motif_fenetre);
    accorder(table.allowed, "desk:menu|create_default", motif_fenetre);
    accorder(table.allowed, "desk:menu|get", motif_fenetre);
    accorder(table.allowed, "desk:menu|insert", motif_fenetre);
    accorder(table.allowed, "desk:menu|is_checked", motif_fenetre);
    accorder(table.allowed, "desk:menu|is_enabled", motif_fenetre);
    accorder(table.allowed, "desk:menu|items", motif_fenetre);
    accorder(table.allowed, "desk:menu|new", motif_fenetre);
    accorder(table.allowed, "desk:menu|popup", motif_fenetre);
    accorder(table.allowed, "desk:menu|prepend", motif_fenetre);
    accorder(table.allowed, "desk:menu|remove", motif_fenetre);
    accorder(table.allowed, "desk:menu|remove_at", motif_fenetre);
    accorder(table.allowed, "desk:menu|set_accelerator", motif_fenetre);
    accorder(table.allowed, "desk:menu|set_as_app_menu", motif_fenetre);
    accorder(table.allowed, "desk:menu|set_as_macos_help_menu", motif_fenetre);
    accorder(table.allowed, "desk:menu|set_as_macos_window_menu", motif_fenetre);
    accorder(table.allowed, "desk:menu|set_as_window_menu", motif_fenetre);
    accorder(table.allowed, "desk:menu|set_checked", motif_fenetre);
    accorder(table.allowed, "desk:menu|set_enabled", motif_fenetre);
    accorder(table.allowed, "desk:menu|set_icon", motif_fenetre);
    accorder(table.allowed, "desk:menu|set_text", motif_fenetre);
    accorder(table.allowed, "desk:menu|text", motif_fenetre);
    accorder(table.allowed, "desk:path|basename", motif_fenetre);
    accorder(table.allowed, "desk:path|dirname", motif_fenetre);
    accorder(table.allowed, "desk:path|extname", motif_fenetre);
    accorder(table.allowed, "desk:path|is_absolute", motif_fenetre);
    accorder(table.allowed, "desk:path|join", motif_fenetre);
    accorder(table.allowed, "desk:path|normalize", motif_fenetre);
    accorder(table.allowed, "desk:path|resolve", motif_fenetre);
    accorder(table.allowed, "desk:path|resolve_directory", motif_fenetre);
    accorder(table.allowed, "desk:resources|close", motif_fenetre);
    accorder(table.allowed, "desk:tray|get_by_id", motif_fenetre);
    accorder(table.allowed, "desk:tray|new", motif_fenetre);
    accorder(table.allowed, "desk:tray|remove_by_id", motif_fenetre);
    accorder(table.allowed, "desk:tray|set_icon", motif_fenetre);
    accorder(table.allowed, "desk:tray|set_icon_as_template", motif_fenetre);
    accorder(table.allowed, "desk:tray|set_icon_with_template", motif_fenetre);
    accorder(table.allowed, "desk:tray|set_menu", motif_fenetre);
    accorder(table.allowed, "desk:tray|set_show_menu_on_left_click", motif_fenetre);
    accorder(table.allowed, "desk:tray|set_temp_dir_path", motif_fenetre);
    accorder(table.allowed, "desk:tray|set_title", motif_fenetre);
    accorder(table.allowed, "desk:tray|set_tooltip", motif_fenetre);
    accorder(table.allowed, "desk:tray|set_visible", motif_fenetre);
    accorder(table.allowed, "desk:webview|internal_toggle_devtools", motif_fenetre);
    accorder(table.allowed, "desk:webview|list", motif_fenetre);
    accorder(table.allowed, "desk:webview|position", motif_fenetre);
    accorder(table.allowed, "desk:webview|size", motif_fenetre);
    accorder(table.allowed, "desk:window|activity_name", motif_fenetre);
    accorder(table.allowed, "desk:window|available_monitors", motif_fenetre);
    accorder(table.allowed, "desk:window|close", motif_fenetre);
    accorder(table.allowed, "desk:window|current_monitor", motif_fenetre);
    accorder(table.allowed, "desk:window|cursor_position", motif_fenetre);
    accorder(table.allowed, "desk:window|inner_position", motif_fenetre);
    accorder(table.allowed, "desk:window|inner_size", motif_fenetre);
    accorder(table.allowed, "desk:window|internal_toggle_maximize", motif_fenetre);
    accorder(table.allowed, "desk:window|is_always_on_top", motif_fenetre);
    accorder(table.allowed, "desk:window|is_closable", motif_fenetre);
    accorder(table.allowed, "desk:window|is_decorated", motif_fenetre);
    accorder(table.allowed, "desk:window|is_enabled", motif_fenetre);
    accorder(table.allowed, "desk:window|is_focused", motif_fenetre);
    accorder(table.allowed, "desk:window|is_fullscreen", motif_fenetre);
    accorder(table.allowed, "desk:window|is_maximizable", motif_fenetre);
    accorder(table.allowed, "desk:window|is_maximized", motif_fenetre);
    accorder(table.allowed, "desk:window|is_minimizable", motif_fenetre);
    accorder(table.allowed, "desk:window|is_minimized", motif_fenetre);
    accorder(table.allowed, "desk:window|is_resizable", motif_fenetre);
    accorder(table.allowed, "desk:window|is_visible", motif_fenetre);
    accorder(table.allowed, "desk:window|list", motif_fenetre);
    accorder(table.allowed, "desk:window|minimize", motif_fenetre);
    accorder(table.allowed, "desk:window|monitor_from_point", motif_fenetre);
    accorder(table.allowed, "desk:window|outer_position", motif_fenetre);
    accorder(table.allowed, "desk:window|outer_size", motif_fenetre);
    accorder(table.allowed, "desk:window|primary_monitor", motif_fenetre);
    accorder(table.allowed, "desk:window|scale_factor", motif_fenetre);
    accorder(table.allowed, "desk:window|scene_identifier", motif_fenetre);
    accorder(table.allowed, "desk:window|start_dragging", motif_fenetre);
    accorder(table.allowed, "desk:window|theme", motif_fenetre);
    // title closes the list: 98 calls and 98 distinct keys, each given one grant built from the
    // same pattern text.
    accorder(table.allowed, "desk:window|title", motif_fenetre);
    // Nothing is refused outright, no grant carries a scope, and the application's own
    // commands are not held to the table.
    table.application_commands = false;
    // The table is returned by value, and every grant in it owns its own compiled pattern.
    return table;
}

} // namespace vd
