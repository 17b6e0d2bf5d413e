// The configuration record and the package identity hold the host's fixed values.
#include "config/contexte/configuration.hpp"
#include "platform/core/context/package_identity.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Built on the first call and kept in a function-local static, so every test reads the same record
// made from vd::CONSTANTES.
const desk::HostConfiguration& config() {
    static const desk::HostConfiguration c = vd::construire_configuration(vd::CONSTANTES);
    return c;
}

// The first window definition; at throws std::out_of_range when the list is empty, so
// LaFenetreMainPorteSesValeurs asserts exactly one window before using it.
const desk::WindowDefinition& fenetre() { return config().app.windows.at(0); }

// A window-definition key paired with a predicate that is true when a definition holds this host's
// value for it; the name labels failures and is matched against the list of keys that differ from
// their default.
struct Cle {
    const char* nom;
    std::function<bool(const desk::WindowDefinition&)> attendu;
};

// Every key of the window definition against its value in this host.
const Cle CLES[] = {
    {"label", [](auto& f) { return f.label == "main"; }},
    {"create", [](auto& f) { return f.create; }},
    {"url", [](auto& f) { return f.url == desk::WindowUrl{desk::AppPath{"index.html"}}; }},
    {"userAgent", [](auto& f) { return !f.user_agent; }},
    {"dragDropEnabled", [](auto& f) { return f.drag_drop_enabled; }},
    {"center", [](auto& f) { return !f.center; }},
    {"x", [](auto& f) { return !f.x; }},
    {"y", [](auto& f) { return !f.y; }},
    {"width", [](auto& f) { return f.width == 460.0; }},
    {"height", [](auto& f) { return f.height == 640.0; }},
    {"minWidth", [](auto& f) { return !f.min_width; }},
    {"minHeight", [](auto& f) { return !f.min_height; }},
    {"maxWidth", [](auto& f) { return !f.max_width; }},
    {"maxHeight", [](auto& f) { return !f.max_height; }},
    {"preventOverflow", [](auto& f) { return !f.prevent_overflow; }},
    {"resizable", [](auto& f) { return !f.resizable; }},
    {"maximizable", [](auto& f) { return f.maximizable; }},
    {"minimizable", [](auto& f) { return f.minimizable; }},
    {"closable", [](auto& f) { return f.closable; }},
    {"title", [](auto& f) { return f.title == "Vantorel Dudivu"; }},
    {"fullscreen", [](auto& f) { return !f.fullscreen; }},
    {"focus", [](auto& f) { return f.focus; }},
    {"focusable", [](auto& f) { return f.focusable; }},
    {"transparent", [](auto& f) { return !f.transparent; }},
    {"maximized", [](auto& f) { return !f.maximized; }},
    {"visible", [](auto& f) { return !f.visible; }},
    {"decorations", [](auto& f) { return !f.decorations; }},
    {"alwaysOnBottom", [](auto& f) { return !f.always_on_bottom; }},
    {"alwaysOnTop", [](auto& f) { return !f.always_on_top; }},
    {"visibleOnAllWorkspaces", [](auto& f) { return !f.visible_on_all_workspaces; }},
    {"contentProtected", [](auto& f) { return !f.content_protected; }},
    {"skipTaskbar", [](auto& f) { return !f.skip_taskbar; }},
    {"windowClassname", [](auto& f) { return !f.window_classname; }},
    {"noRedirectionBitmap", [](auto& f) { return !f.no_redirection_bitmap; }},
    {"theme", [](auto& f) { return !f.theme; }},
    {"titleBarStyle", [](auto& f) { return f.title_bar_style == desk::TitleBarStyle::Visible; }},
    {"trafficLightPosition", [](auto& f) { return !f.traffic_light_position; }},
    {"hiddenTitle", [](auto& f) { return !f.hidden_title; }},
    {"acceptFirstMouse", [](auto& f) { return !f.accept_first_mouse; }},
    {"tabbingIdentifier", [](auto& f) { return !f.tabbing_identifier; }},
    {"additionalBrowserArgs", [](auto& f) { return !f.additional_browser_args; }},
    {"shadow", [](auto& f) { return f.shadow; }},
    {"windowEffects", [](auto& f) { return !f.window_effects; }},
    {"incognito", [](auto& f) { return !f.incognito; }},
    {"parent", [](auto& f) { return !f.parent; }},
    {"proxyUrl", [](auto& f) { return !f.proxy_url; }},
    {"zoomHotkeysEnabled", [](auto& f) { return !f.zoom_hotkeys_enabled; }},
    {"browserExtensionsEnabled", [](auto& f) { return !f.browser_extensions_enabled; }},
    {"useHttpsScheme", [](auto& f) { return !f.use_https_scheme; }},
    {"devtools", [](auto& f) { return !f.devtools; }},
    {"backgroundColor", [](auto& f) { return !f.background_color; }},
    {"backgroundThrottling", [](auto& f) { return !f.background_throttling; }},
    {"javascriptDisabled", [](auto& f) { return !f.javascript_disabled; }},
    {"allowLinkPreview", [](auto& f) { return f.allow_link_preview; }},
    {"disableInputAccessoryView", [](auto& f) { return !f.disable_input_accessory_view; }},
    {"dataDirectory", [](auto& f) { return !f.data_directory; }},
    {"dataStoreIdentifier", [](auto& f) { return !f.data_store_identifier; }},
    {"scrollBarStyle", [](auto& f) { return f.scroll_bar_style == desk::ScrollBarStyle::Default; }},
    {"limitNavigationsToAppBoundDomains",
     [](auto& f) { return !f.limit_navigations_to_app_bound_domains; }},
    {"activityName", [](auto& f) { return !f.activity_name; }},
    {"createdByActivityName", [](auto& f) { return !f.created_by_activity_name; }},
    {"requestedBySceneIdentifier", [](auto& f) { return !f.requested_by_scene_identifier; }},
    {"generalAutofillEnabled", [](auto& f) { return f.general_autofill_enabled; }},
};

// EXPECT_TRUE rather than ASSERT keeps the loop going, so every mismatching key is reported, each
// tagged with its name.
TEST(Configuration, LaFenetreMainPorteSesValeurs) {
    ASSERT_EQ(config().app.windows.size(), 1u);
    for (const Cle& cle : CLES)
        EXPECT_TRUE(cle.attendu(fenetre())) << cle.nom;
}

// A key differs from its default exactly when its predicate answers differently for the host
// window and for a default-constructed definition. For example, "label" is not listed, so the test
// passes only if a default definition also has the label "main".
TEST(Configuration, SixClesSeulementDifferentDeLeurDefaut) {
    const desk::WindowDefinition defaut;
    const char* differentes[] = {"title", "width", "height", "resizable", "visible", "decorations"};
    for (const Cle& cle : CLES) {
        const bool differe = cle.attendu(fenetre()) != cle.attendu(defaut);
        // The search compares through std::string_view because == on two const char* would compare
        // pointers, not text.
        const bool annoncee = std::ranges::find_if(differentes, [&](const char* n) {
                                  return std::string_view(n) == cle.nom;
                              }) != std::end(differentes);
        // Checks both directions: a differing key that is not listed fails, and so does a listed
        // key that equals its default.
        EXPECT_EQ(differe, annoncee) << cle.nom;
    }
}

// Product name, version, identifier, development URL, frontend directory, icons, bundled engine
// binary and services, all read from the same cached record.
TEST(Configuration, IdentiteConstructionEtEmballage) {
    const auto& c = config();
    EXPECT_EQ(c.product_name, "Vantorel Dudivu");
    EXPECT_EQ(c.version, "0.2.0");
    EXPECT_EQ(c.identifier, "com.vantorel.dudivu");
    EXPECT_FALSE(c.app.security.content_security_policy);
    EXPECT_FALSE(c.app.tray);
    ASSERT_TRUE(c.build.dev_url);
    // href ends with "/" after the port, so the expected text needs that slash.
    EXPECT_EQ(c.build.dev_url->href(), "http://localhost:1430/");
    // Compared as std::filesystem::path, so the test checks a relative path and does not resolve
    // it.
    EXPECT_EQ(c.build.frontend_dist, std::filesystem::path("../dist"));
    EXPECT_EQ(c.bundle.icons,
              (std::vector<std::string>{"icons/icon.ico", "icons/32x32.png", "icons/128x128.png"}));
    EXPECT_EQ(c.bundle.external_binaries,
              (std::vector<std::string>{"binaries/vantorel_dudivu_moteur"}));
    EXPECT_TRUE(c.services.empty());
}

// The package identity is built straight from vd::CONSTANTES, apart from the configuration record.
TEST(Identite, NomVersionDescriptionPaquet) {
    const desk::PackageIdentity id = vd::construire_identite(vd::CONSTANTES);
    EXPECT_EQ(id.name, "Vantorel Dudivu");
    // The version compares equal to 0.2.0 with both trailing string fields empty, and to_string
    // prints it as "0.2.0".
    EXPECT_EQ(id.version, (desk::SemVer{0, 2, 0, "", ""}));
    EXPECT_EQ(id.version.to_string(), "0.2.0");
    EXPECT_TRUE(id.authors.empty());
    EXPECT_EQ(id.package_name, "vantorel-dudivu");
    // The size counts bytes, not characters: the three-byte UTF-8 dash makes it two more than the
    // number of characters.
    EXPECT_EQ(id.description.size(), 42u);
    // substr counts bytes, so these five bytes, starting at offset 15, are the three UTF-8 bytes
    // of the dash with one space on each side.
    EXPECT_EQ(id.description.substr(15, 5), "\x20\xE2\x80\x94\x20"); // blank, em dash, blank
}

} // namespace
