/*
 * Checks the permission table that vd::construire_table builds for a window label pattern in three
 * ways: against a fixed list of granted operations, against the keys reached by resolving
 * catalogue references, and against what PermissionAuthority::build keeps. granted_roles is the
 * expected set of command keys, each paired with a text saying what it lets the interface do. The
 * table tests compare in both directions, so a key added to or dropped from the table without
 * updating the list fails. A pattern that does not compile makes table construction throw
 * FatalError.
 */
#include "config/permissions/permissions.hpp"
#include "platform/core/context/fatal_error.hpp"
#include "platform/core/permissions/authority.hpp"
#include "platform/core/permissions/command_key.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// The operations the interface may call, by what they do.
const std::map<std::string, std::string> granted_roles{
    {"desk:app|package_type", "read the application's package type"},
    {"desk:app|identifier", "read the application's identifier"},
    {"desk:app|name", "read the application's name"},
    {"desk:app|register_listener", "register a listener for an application event"},
    {"desk:app|remove_listener", "remove a listener for an application event"},
    {"desk:app|supports_multiple_windows", "read whether several windows are supported"},
    {"desk:app|framework_version", "read the framework's version"},
    {"desk:app|version", "read the application's version"},
    {"desk:autostart|disable", "turn start with Windows off"},
    {"desk:autostart|enable", "turn start with Windows on"},
    {"desk:autostart|is_enabled", "read whether start with Windows is on"},
    {"desk:event|emit", "send an event to every listener"},
    {"desk:event|emit_to", "send an event to the listeners of one target"},
    {"desk:event|listen", "start listening for an event"},
    {"desk:event|unlisten", "stop listening for an event"},
    {"desk:image|from_bytes", "create an image from encoded image bytes"},
    {"desk:image|from_path", "create an image from an image file"},
    {"desk:image|new", "create an image from its RGBA pixels, width and height"},
    {"desk:image|rgba", "read an image's RGBA pixels"},
    {"desk:image|size", "read an image's size"},
    {"desk:menu|append", "append items to a menu"},
    {"desk:menu|create_default", "create the default menu"},
    {"desk:menu|get", "look up a menu item by its identifier"},
    {"desk:menu|insert", "insert items into a menu at a position"},
    {"desk:menu|is_checked", "read whether a check menu item is checked"},
    {"desk:menu|is_enabled", "read whether a menu item is enabled"},
    {"desk:menu|items", "list a menu's items"},
    {"desk:menu|new", "create a menu or a menu item"},
    {"desk:menu|popup", "show a menu as a pop-up menu"},
    {"desk:menu|prepend", "prepend items to a menu"},
    {"desk:menu|remove", "remove an item from a menu"},
    {"desk:menu|remove_at", "remove the item at a position from a menu"},
    {"desk:menu|set_accelerator", "set a menu item's keyboard shortcut"},
    {"desk:menu|set_as_app_menu", "make a menu the application menu"},
    {"desk:menu|set_as_macos_help_menu", "make a submenu the macOS help menu"},
    {"desk:menu|set_as_window_menu", "make a menu a window's menu"},
    {"desk:menu|set_as_macos_window_menu", "make a submenu the macOS window menu"},
    {"desk:menu|set_checked", "set whether a check menu item is checked"},
    {"desk:menu|set_enabled", "set whether a menu item is enabled"},
    {"desk:menu|set_icon", "set a menu item's icon"},
    {"desk:menu|set_text", "set a menu item's text"},
    {"desk:menu|text", "read a menu item's text"},
    {"desk:path|basename", "read the last component of a path"},
    {"desk:path|dirname", "read the directory part of a path"},
    {"desk:path|extname", "read the extension of a path"},
    {"desk:path|is_absolute", "read whether a path is absolute"},
    {"desk:path|join", "join path segments into one path"},
    {"desk:path|normalize", "normalise a path"},
    {"desk:path|resolve", "resolve a path"},
    {"desk:path|resolve_directory", "resolve a well-known directory to a path"},
    {"desk:resources|close", "release a host resource held by the interface"},
    {"desk:tray|get_by_id", "look up a tray icon by its identifier"},
    {"desk:tray|new", "create a tray icon"},
    {"desk:tray|remove_by_id", "remove a tray icon by its identifier"},
    {"desk:tray|set_icon", "set a tray icon's image"},
    {"desk:tray|set_icon_as_template", "set whether a tray icon's image is a template image"},
    {"desk:tray|set_icon_with_template", "set a tray icon's image together with its template flag"},
    {"desk:tray|set_menu", "set a tray icon's menu"},
    {"desk:tray|set_show_menu_on_left_click", "set whether a left click shows the tray menu"},
    {"desk:tray|set_temp_dir_path", "set the directory for a tray icon's temporary files"},
    {"desk:tray|set_title", "set a tray icon's title"},
    {"desk:tray|set_tooltip", "set a tray icon's tooltip"},
    {"desk:tray|set_visible", "show or hide a tray icon"},
    {"desk:webview|list", "list all web views"},
    {"desk:webview|internal_toggle_devtools", "toggle the web view's developer tools"},
    {"desk:webview|position", "read the web view's position"},
    {"desk:webview|size", "read the web view's size"},
    {"desk:window|activity_name", "read the window's activity name"},
    {"desk:window|available_monitors", "list the available monitors"},
    {"desk:window|close", "request the window's close"},
    {"desk:window|current_monitor", "read the monitor the window is on"},
    {"desk:window|cursor_position", "read the cursor's position"},
    {"desk:window|list", "list all windows"},
    {"desk:window|inner_position", "read the position of the window's client area"},
    {"desk:window|inner_size", "read the size of the window's client area"},
    {"desk:window|internal_toggle_maximize", "toggle maximised (internal variant)"},
    {"desk:window|is_always_on_top", "read whether the window is always on top"},
    {"desk:window|is_closable", "read whether the window can be closed"},
    {"desk:window|is_decorated", "read whether the window has its title bar and border"},
    {"desk:window|is_enabled", "read whether the window is enabled"},
    {"desk:window|is_focused", "read whether the window has the focus"},
    {"desk:window|is_fullscreen", "read whether the window is full screen"},
    {"desk:window|is_maximizable", "read whether the window can be maximised"},
    {"desk:window|is_maximized", "read whether the window is maximised"},
    {"desk:window|is_minimizable", "read whether the window can be minimised"},
    {"desk:window|is_minimized", "read whether the window is minimised"},
    {"desk:window|is_resizable", "read whether the window can be resized"},
    {"desk:window|is_visible", "read whether the window is visible"},
    {"desk:window|minimize", "minimise the window"},
    {"desk:window|monitor_from_point", "find the monitor that contains a given point"},
    {"desk:window|outer_position", "read the position of the window's outer frame"},
    {"desk:window|outer_size", "read the size of the window's outer frame"},
    {"desk:window|primary_monitor", "read the primary monitor"},
    {"desk:window|scale_factor", "read the window's scale factor"},
    {"desk:window|scene_identifier", "read the window's scene identifier"},
    {"desk:window|start_dragging", "start dragging the window"},
    {"desk:window|theme", "read the window's theme"},
    {"desk:window|title", "read the window's title"},
};

// For "main", every allowed key must carry exactly one grant. That grant is limited to that single
// window label, has no web view labels, allows local origin only and has no scope. Denied rules,
// scopes and application commands must all be absent.
TEST(Table, GrantsExactlyTheListedOperationsToTheWindowMainOnly) {
    // The argument is the window label pattern that ends up compiled into each grant.
    const desk::PermissionTable table = vd::construire_table("main");
    // A std::map initializer silently drops a duplicate key, so fixing the count at 98 also
    // catches a repeated or lost entry in the list itself.
    ASSERT_EQ(granted_roles.size(), 98u);
    std::set<std::string> keys;
    // This loop catches keys the table grants beyond the list; the loop after it catches listed
    // keys the table lacks.
    for (const auto& [key, grants] : table.allowed) {
        keys.insert(key);
        EXPECT_TRUE(granted_roles.contains(key)) << key << " is granted but not expected";
        ASSERT_EQ(grants.size(), 1u) << key;
        const desk::CommandGrant& grant = grants.front();
        ASSERT_EQ(grant.window_labels.size(), 1u) << key;
        // source() is the compiled pattern's text, so this checks that the pattern passed in
        // reached the grant unchanged.
        EXPECT_EQ(grant.window_labels.front().source(), "main");
        EXPECT_TRUE(grant.webview_labels.empty()) << key;
        EXPECT_EQ(grant.origin, desk::GrantOrigin::local);
        EXPECT_FALSE(grant.scope) << key;
    }
    for (const auto& [key, role] : granted_roles)
        EXPECT_TRUE(keys.contains(key)) << key << " (" << role << ") is not granted";
    EXPECT_TRUE(table.denied.empty());
    EXPECT_TRUE(table.command_scopes.empty());
    EXPECT_TRUE(table.global_scopes.empty());
    EXPECT_FALSE(table.application_commands);
}

// The granted keys must equal, as a set, the command keys reached by resolving these service
// references in the catalogue.
TEST(Table, IsWhatThreeReferencesReachInTheCatalogue) {
    const auto catalogue = vd::construire_catalogue();
    std::set<std::string> reached;
    // add resolves one reference and inserts each reached operation as a "desk:service|operation"
    // key; the set merges an operation reached by more than one reference into a single key.
    const auto add = [&](std::string_view service, std::string_view reference) {
        for (const auto& ref : desk::resolve_permission(catalogue, service, reference))
            reached.insert(desk::make_command_key(ref.service, ref.operation));
    };
    add("core", "default");
    add("autostart", "default");
    add("window", "allow-minimize");
    add("window", "allow-close");
    add("window", "allow-start-dragging");

    std::set<std::string> granted;
    for (const auto& [key, grants] : vd::construire_table("main").allowed)
        granted.insert(key);
    // Comparing whole sets reports missing and extra keys at once.
    EXPECT_EQ(granted, reached);
}

TEST(Table, APatternThatDoesNotCompileIsFatal) {
    // These fail for different reasons: too many stars, stars inside a component, an empty
    // bracket, and an unclosed bracket. Construction must throw for each, while a pattern with a
    // bracket set and a trailing star is accepted.
    for (const char* bad : {"***", "ma**", "[", "ma[in"})
        EXPECT_THROW(vd::construire_table(bad), desk::FatalError) << bad;
    EXPECT_NO_THROW(vd::construire_table("m[a]in*"));
}

// build must keep the catalogue's 13 services and the table's 98 allowed keys as given. With no
// scopes in the table, both scope caches stay empty and the global cache has nothing allowed.
TEST(Authority, TakesOverCatalogueAndTableUnchanged) {
    const auto authority =
        desk::PermissionAuthority::build(vd::construire_catalogue(), vd::construire_table("main"));
    EXPECT_EQ(authority.catalogue().services.size(), 13u);
    EXPECT_EQ(authority.allowed().size(), 98u);
    EXPECT_TRUE(authority.denied().empty());
    EXPECT_TRUE(authority.command_scopes().empty());
    EXPECT_TRUE(authority.global_scopes().empty());
    EXPECT_TRUE(authority.command_scope_caches().empty());
    EXPECT_FALSE(authority.global_scope_cache().allowed);
    EXPECT_FALSE(authority.application_commands());
}

} // namespace
