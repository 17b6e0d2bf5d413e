// The page's tray operations: tray icons made and changed from the page. Their mouse events call
// the page's callback; the choices in their menus reach the menu items' own callbacks.
#include "platform/core/app/app_core.hpp"
#include "platform/core/app/services/json_args.hpp"
#include "platform/core/app/services/services.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <atomic>
#include <map>

namespace desk {

namespace {

// What a page holds for a tray icon: its id.
struct PageTray {
    std::string id;
};

const char* name_of(TrayEvent::Kind kind) {
    switch (kind) {
    case TrayEvent::Kind::Click:
        return "Click";
    case TrayEvent::Kind::DoubleClick:
        return "DoubleClick";
    case TrayEvent::Kind::Enter:
        return "Enter";
    case TrayEvent::Kind::Move:
        return "Move";
    case TrayEvent::Kind::Leave:
        return "Leave";
    }
    return "Click";
}

const char* name_of(MouseButton button) {
    return button == MouseButton::Left ? "Left" : button == MouseButton::Right ? "Right" : "Middle";
}

boost::json::object to_json(const TrayEvent& event) {
    boost::json::object out{
        {"type", name_of(event.kind)},
        {"id", event.id},
        {"position", {{"x", event.position.x}, {"y", event.position.y}}},
        {"rect",
         {{"position", {{"x", event.rect.position.x}, {"y", event.rect.position.y}}},
          {"size", {{"width", event.rect.size.width}, {"height", event.rect.size.height}}}}},
    };
    if (event.kind == TrayEvent::Kind::Click || event.kind == TrayEvent::Kind::DoubleClick)
        out["button"] = name_of(event.button);
    if (event.kind == TrayEvent::Kind::Click)
        out["buttonState"] = event.button_state == ButtonState::Pressed ? "Down" : "Up";
    return out;
}

// The settings a page gives a tray icon, resolved away from the main thread: an icon's file is
// read and decoded here, so the main thread only ever takes the finished picture.
struct TraySettings {
    std::optional<std::optional<Image>> icon; // set: replace it; an empty one removes it
    std::optional<std::optional<Menu>> menu;  // the same
    std::optional<std::string> tooltip;
    std::optional<std::string> title;
    std::optional<bool> visible;
    std::optional<bool> menu_on_left_click;
};

// Reads the settings; fails on the first bad one.
std::expected<TraySettings, std::string> read_settings(const HostHandle& app,
                                                       const boost::json::value& options,
                                                       const std::vector<ByteBlock>& blocks) {
    TraySettings settings;
    if (const auto* icon = args::field(options, "icon")) {
        if (icon->is_null()) {
            settings.icon.emplace();
        } else {
            auto image = image_argument(app, *icon, blocks);
            if (!image)
                return std::unexpected(image.error());
            settings.icon.emplace(std::move(*image));
        }
    }
    if (const auto* menu = args::field(options, "menu")) {
        if (menu->is_null()) {
            settings.menu.emplace();
        } else {
            const auto rid = args::whole_value<std::uint32_t>(*menu);
            auto node = rid ? app.core().resources().get<MenuNode>(*rid) : nullptr;
            if (!node || !node->has_items())
                return std::unexpected(std::string("menu not found"));
            settings.menu.emplace(Menu(node));
        }
    }
    settings.tooltip = args::optional_text(options, "tooltip");
    settings.title = args::optional_text(options, "title");
    settings.visible = args::optional_flag(options, "visible");
    for (const char* flag : {"menuOnLeftClick", "showMenuOnLeftClick"})
        if (auto on = args::optional_flag(options, flag))
            settings.menu_on_left_click = *on;
    return settings;
}

void apply(TraySettings settings, TrayIconDescription& tray) {
    if (settings.icon)
        tray.icon = std::move(*settings.icon);
    if (settings.menu)
        tray.menu = std::move(*settings.menu);
    if (settings.tooltip)
        tray.tooltip = std::move(*settings.tooltip);
    if (settings.title)
        tray.title = std::move(*settings.title);
    if (settings.visible)
        tray.visible = *settings.visible;
    if (settings.menu_on_left_click)
        tray.menu_on_left_click = *settings.menu_on_left_click;
}

class TrayService final : public Service {
  public:
    std::string_view identifier() const override { return "tray"; }

    std::optional<CommandResult> handle(const HostHandle& app, const CommandCall& call) override {
        const std::string& op = call.operation;
        if (op == "set_icon_as_template")
            return std::unexpected(op + " is only available on macOS");
        if (op == "new")
            return make(app, call);
        if (op == "get_by_id" || op == "remove_by_id") {
            auto id = args::text(call.args, "id");
            if (!id)
                return std::unexpected(id.error());
            if (op == "remove_by_id")
                return on_main(app, [&] { return app.core().remove_tray(*id); });
            return get_by_id(app, *id);
        }
        static const std::map<std::string, const char*, std::less<>> setters = {
            {"set_icon", "icon"},
            {"set_icon_with_template", "icon"},
            {"set_menu", "menu"},
            {"set_tooltip", "tooltip"},
            {"set_title", "title"},
            {"set_visible", "visible"},
            {"set_show_menu_on_left_click", "onLeft"},
        };
        if (op == "set_temp_dir_path")
            // A tray icon here takes its image from memory and keeps no files.
            return boost::json::value(nullptr);
        auto setter = setters.find(op);
        if (setter == setters.end())
            return std::nullopt;
        auto rid = args::rid(call.args, "rid");
        if (!rid)
            return std::unexpected(rid.error());
        auto tray = app.core().resources().get<PageTray>(*rid);
        if (!tray)
            return std::unexpected("tray icon not found: " + std::to_string(*rid));
        // The page's one value under the name the settings read ("onLeft" sets the menu flag).
        boost::json::object options;
        if (const auto* value = args::field(call.args, setter->second))
            options[op == "set_show_menu_on_left_click" ? "menuOnLeftClick" : setter->second] =
                *value;
        else if (op != "set_menu" && op != "set_icon" && op != "set_icon_with_template")
            return std::unexpected(std::string("invalid args `") + setter->second + "`");
        else
            options[setter->second] = nullptr;
        auto settings = read_settings(app, options, call.bytes);
        if (!settings)
            return std::unexpected(settings.error());
        return on_main(app, [&]() -> std::expected<void, std::string> {
            auto current = app.core().tray(tray->id);
            if (!current)
                return std::unexpected("tray icon not found: " + tray->id);
            apply(std::move(*settings), *current);
            return app.core().update_tray(std::move(*current));
        });
    }

  private:
    CommandResult make(const HostHandle& app, const CommandCall& call) {
        TrayIconDescription tray;
        const boost::json::value* options = args::field(call.args, "options");
        boost::json::value none;
        auto settings = read_settings(app, options ? *options : none, call.bytes);
        if (!settings)
            return std::unexpected(settings.error());
        apply(std::move(*settings), tray);
        tray.id = args::optional_text(options ? *options : none, "id")
                      .value_or("tray-" + std::to_string(++generated_));
        auto handler = args::optional_handler(call.args);
        if (!handler)
            return std::unexpected(handler.error());
        if (*handler) {
            PageCallback callback{call.webview_label, **handler};
            tray.on_tray_event = [callback](const HostHandle& app, const TrayEvent& event) {
                app.core().deliver_to_page(callback, to_json(event));
            };
        }
        std::string id = tray.id;
        auto built = on_main(app, [&]() -> std::expected<void, std::string> {
            auto made = app.core().add_tray(std::move(tray));
            if (!made)
                return std::unexpected(made.error());
            return {};
        });
        if (!built)
            return built;
        auto rid = app.core().resources().add(std::make_shared<PageTray>(PageTray{id}));
        return boost::json::value(boost::json::array{rid, boost::json::string(id)});
    }

    CommandResult get_by_id(const HostHandle& app, const std::string& id) {
        bool exists = false;
        auto looked = on_main(app, [&]() -> std::expected<void, std::string> {
            exists = app.core().tray(id).has_value();
            return {};
        });
        if (!looked)
            return looked;
        if (!exists)
            return boost::json::value(nullptr);
        return boost::json::value(
            app.core().resources().add(std::make_shared<PageTray>(PageTray{id})));
    }

    std::atomic<std::uint64_t> generated_ = 0;
};

} // namespace

std::unique_ptr<Service> make_tray_service() {
    return std::make_unique<TrayService>();
}

} // namespace desk
