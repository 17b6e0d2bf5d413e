// The page's menu operations: menus and items made, changed and arranged from the page, shown
// as a window's menu bar or as a pop-up menu. A chosen item calls the page's callback with its id.
#include "platform/core/app/app_core.hpp"
#include "platform/core/app/services/json_args.hpp"
#include "platform/core/app/services/services.hpp"

#include <boost/json/array.hpp>

#include <atomic>
#include <map>

namespace desk {

namespace {

using NodePtr = std::shared_ptr<MenuNode>;

const std::map<std::string, MenuKind, std::less<>>& kinds() {
    static const std::map<std::string, MenuKind, std::less<>> table = {
        {"Menu", MenuKind::Menu},     {"Submenu", MenuKind::Submenu},
        {"MenuItem", MenuKind::Item}, {"Check", MenuKind::Check},
        {"Icon", MenuKind::Icon},     {"Predefined", MenuKind::Predefined},
    };
    return table;
}

// Reverse lookup by linear scan of the table. A kind missing from it is named "MenuItem".
std::string kind_name(MenuKind kind) {
    for (const auto& [name, value] : kinds())
        if (value == kind)
            return name;
    return "MenuItem";
}

// The label an item shows when the page gives none.
std::string predefined_text(const std::string& item) {
    static const std::map<std::string, std::string, std::less<>> texts = {
        {"Copy", "Copy"},
        {"Cut", "Cut"},
        {"Paste", "Paste"},
        {"SelectAll", "Select All"},
        {"Undo", "Undo"},
        {"Redo", "Redo"},
        {"Minimize", "Minimize"},
        {"Maximize", "Maximize"},
        {"Fullscreen", "Toggle Full Screen"},
        {"CloseWindow", "Close Window"},
        {"Quit", "Quit"},
        {"About", "About"},
        {"Hide", "Hide"},
        {"HideOthers", "Hide Others"},
        {"ShowAll", "Show All"},
        {"Services", "Services"},
        {"BringAllToFront", "Bring All to Front"},
        {"Separator", ""},
    };
    auto found = texts.find(item);
    // An unknown name is used as its own label, e.g. "Print" gives "Print". "Separator" gives an
    // empty label.
    return found == texts.end() ? item : found->second;
}

// Reuses the node's resource id when `find` reports one (zero means none) and registers the node
// otherwise, so describing the same node twice gives the same id. The result is [rid, kind name,
// id].
boost::json::array describe(const HostHandle& app, const NodePtr& node) {
    auto& table = app.core().resources();
    std::uint32_t rid = table.find(node);
    if (!rid)
        rid = table.add(node);
    return boost::json::array{rid, boost::json::string(kind_name(node->kind())),
                              boost::json::string(node->id())};
}

class MenuService final : public Service {
  public:
    std::string_view identifier() const override { return "menu"; }

    // "new" and "create_default" need no resource id. Every other operation must be in
    // `operations_`, and an operation that is not there is left unhandled by returning nothing. A
    // known operation must name a menu through `rid`.
    std::optional<CommandResult> handle(const HostHandle& app, const CommandCall& call) override {
        const std::string& op = call.operation;
        if (op == "set_as_macos_window_menu" || op == "set_as_macos_help_menu")
            return std::unexpected(op + " is only available on macOS");
        if (op == "new")
            return make(app, call);
        if (op == "create_default")
            return made(app, default_menu());
        if (!operations_.contains(op))
            return std::nullopt;
        auto rid = args::rid(call.args, "rid");
        if (!rid)
            return std::unexpected(rid.error());
        auto node = app.core().resources().get<MenuNode>(*rid);
        if (!node)
            return std::unexpected("menu not found: " + std::to_string(*rid));
        return operations_.at(op)(app, call, node);
    }

  private:
    using Operation = std::function<CommandResult(const HostHandle&, const CommandCall&, NodePtr)>;

    // Always registers the node as a new resource and answers [rid, id].
    CommandResult made(const HostHandle& app, NodePtr node) {
        return boost::json::value(
            boost::json::array{app.core().resources().add(node), boost::json::string(node->id())});
    }

    std::expected<NodePtr, std::string> build(const HostHandle& app, const CommandCall& call,
                                              MenuKind kind, const boost::json::value& options) {
        // The handler comes from the call's arguments, not from `options`. Items built in place
        // through `item_argument` therefore get the same callback as their parent.
        auto handler = args::optional_handler(call.args);
        if (!handler)
            return std::unexpected(handler.error());
        MenuNode::Options made;
        made.id = args::optional_text(options, "id").value_or("");
        // An absent or empty id becomes "menu-1", "menu-2" and so on, counted per service.
        if (made.id.empty())
            made.id = "menu-" + std::to_string(++generated_);
        made.predefined = args::optional_text(options, "item").value_or("");
        // `value_or` computes the fallback label even when `text` is given.
        made.text = args::optional_text(options, "text").value_or(predefined_text(made.predefined));
        made.enabled = args::optional_flag(options, "enabled").value_or(true);
        made.checked = args::optional_flag(options, "checked").value_or(false);
        made.accelerator = args::optional_text(options, "accelerator");
        // A bad icon fails the whole build.
        if (const auto* icon = args::field(options, "icon")) {
            auto image = image_argument(app, *icon, call.bytes);
            if (!image)
                return std::unexpected(image.error());
            made.icon = std::move(*image);
        }
        auto node = std::make_shared<MenuNode>(kind, std::move(made));
        // An `items` field that is not an array is ignored. Each child is appended at the end, and
        // the first child that fails aborts the build.
        if (const auto* items = args::field(options, "items"); items && items->is_array())
            for (const auto& item : items->as_array()) {
                auto child = item_argument(app, call, item);
                if (!child)
                    return std::unexpected(child.error());
                node->insert(node->items().size(), *child);
            }
        // The callback is bound to the calling webview's label and the handler id.
        if (*handler)
            app.core().set_menu_callback(*node, {call.webview_label, **handler});
        return node;
    }

    // An item given by resource id ([rid, kind] or rid), or described in place ({kind, ...}).
    std::expected<NodePtr, std::string>
    item_argument(const HostHandle& app, const CommandCall& call, const boost::json::value& item) {
        // In the array form only the first element is read, so [7, "Check"] looks up 7. An empty
        // array is neither a number nor an object and is rejected as invalid.
        const boost::json::value* rid = &item;
        if (item.is_array() && !item.as_array().empty())
            rid = &item.as_array().front();
        if (rid->is_number()) {
            // A fractional or negative id such as 2.5 finds nothing and reports "menu item not
            // found".
            const auto id = args::whole_value<std::uint32_t>(*rid);
            auto node = id ? app.core().resources().get<MenuNode>(*id) : nullptr;
            if (!node)
                return std::unexpected(std::string("menu item not found"));
            return node;
        }
        if (item.is_object()) {
            // A described item defaults to kind "MenuItem", and it recurses into `build`, so
            // nested `items` lists are allowed.
            auto kind = kinds().find(args::optional_text(item, "kind").value_or("MenuItem"));
            if (kind == kinds().end())
                return std::unexpected(std::string("unknown menu item kind"));
            return build(app, call, kind->second, item);
        }
        return std::unexpected(std::string("invalid menu item"));
    }

    CommandResult make(const HostHandle& app, const CommandCall& call) {
        auto kind_text = args::text(call.args, "kind");
        if (!kind_text)
            return std::unexpected(kind_text.error());
        auto kind = kinds().find(*kind_text);
        if (kind == kinds().end())
            return std::unexpected("unknown menu kind: " + *kind_text);
        const boost::json::value* options = args::field(call.args, "options");
        // Absent options become JSON null, for which every field lookup gives null, so every
        // option takes its default.
        auto node = build(app, call, kind->second, options ? *options : boost::json::value());
        if (!node)
            return std::unexpected(node.error());
        return made(app, *node);
    }

    // Builds fresh nodes on each call with fixed ids. Ids repeat inside one menu: every separator
    // is "default-Separator", and "default-CloseWindow" appears under both File and Window.
    NodePtr default_menu() {
        auto item = [](const char* predefined) {
            return std::make_shared<MenuNode>(
                MenuKind::Predefined, MenuNode::Options{.id = std::string("default-") + predefined,
                                                        .text = predefined_text(predefined),
                                                        .predefined = predefined});
        };
        auto submenu = [&](const char* text, std::initializer_list<const char*> items) {
            auto node = std::make_shared<MenuNode>(
                MenuKind::Submenu,
                MenuNode::Options{.id = std::string("default-") + text, .text = text});
            for (const char* predefined : items)
                node->insert(node->items().size(), item(predefined));
            return node;
        };
        auto menu =
            std::make_shared<MenuNode>(MenuKind::Menu, MenuNode::Options{.id = "default-menu"});
        menu->insert(0, submenu("File", {"CloseWindow", "Quit"}));
        menu->insert(1, submenu("Edit", {"Undo", "Redo", "Separator", "Cut", "Copy", "Paste",
                                         "Separator", "SelectAll"}));
        menu->insert(2, submenu("View", {"Fullscreen"}));
        menu->insert(3, submenu("Window", {"Minimize", "Maximize", "Separator", "CloseWindow"}));
        return menu;
    }

    // Operations without a result answer JSON null.
    static CommandResult done() { return boost::json::value(nullptr); }

    static std::expected<std::size_t, std::string> position(const CommandCall& call) {
        // Negative or fractional positions are rejected with "expected an index".
        return args::whole<std::size_t>(call.args, "position", "an index");
    }

    CommandResult place(const HostHandle& app, const CommandCall& call, const NodePtr& menu,
                        std::optional<std::size_t> at) {
        // Only kinds that hold items accept children.
        if (!menu->has_items())
            return std::unexpected(std::string("this menu item holds no items"));
        const auto* items = args::field(call.args, "items");
        if (!items || !items->is_array())
            return std::unexpected(std::string("invalid args `items`: expected an array"));
        // `where` advances after each insert so the list keeps its order. Prepending [a, b] puts a
        // at 0 and b at 1. Items before a failing one stay inserted.
        std::size_t where = at.value_or(menu->items().size());
        for (const auto& item : items->as_array()) {
            auto child = item_argument(app, call, item);
            if (!child)
                return std::unexpected(child.error());
            menu->insert(where++, *child);
        }
        return done();
    }

    // Operations that first need an existing menu, looked up by name after `handle` has resolved
    // `rid`.
    const std::map<std::string, Operation, std::less<>> operations_ = {
        {"append", [this](auto& app, auto& call, NodePtr m) { return place(app, call, m, {}); }},
        {"prepend", [this](auto& app, auto& call, NodePtr m) { return place(app, call, m, 0); }},
        {"insert",
         [this](auto& app, auto& call, NodePtr m) -> CommandResult {
             auto at = position(call);
             if (!at)
                 return std::unexpected(at.error());
             return place(app, call, m, *at);
         }},
        {"remove",
         [this](auto& app, auto& call, NodePtr m) -> CommandResult {
             const auto* item = args::field(call.args, "item");
             // An item described in place builds a new node, which can never be in this menu, so
             // removing it reports "not in this menu".
             auto child = item ? item_argument(app, call, *item)
                               : std::unexpected(std::string("invalid args `item`"));
             if (!child)
                 return std::unexpected(child.error());
             if (!m->remove(**child))
                 return std::unexpected(std::string("the item is not in this menu"));
             return done();
         }},
        {"remove_at",
         [](auto& app, auto& call, NodePtr m) -> CommandResult {
             auto at = position(call);
             if (!at)
                 return std::unexpected(at.error());
             // An index with nothing to remove answers null rather than an error. A removed item
             // is described, which registers it if it has no resource id yet.
             auto removed = m->remove_at(*at);
             if (!removed)
                 return boost::json::value(nullptr);
             return boost::json::value(describe(app, removed));
         }},
        {"items",
         [](auto& app, auto&, NodePtr m) -> CommandResult {
             boost::json::array all;
             // Describing each child registers any child that has no resource id yet.
             for (const auto& item : m->items())
                 all.push_back(describe(app, item));
             return boost::json::value(std::move(all));
         }},
        {"get",
         [](auto& app, auto& call, NodePtr m) -> CommandResult {
             auto id = args::text(call.args, "id");
             if (!id)
                 return std::unexpected(id.error());
             // An id not found anywhere under this menu answers null.
             auto found = m->find(*id);
             if (!found)
                 return boost::json::value(nullptr);
             return boost::json::value(describe(app, found));
         }},
        {"popup",
         [](auto& app, auto& call, NodePtr m) -> CommandResult {
             // Without `window`, the menu pops up in the caller's window.
             std::string label =
                 args::optional_text(call.args, "window").value_or(call.window_label);
             // At the pointer without `at`; a position that is there is one the window can have.
             std::optional<PhysicalPosition> at;
             // A null `at` counts as absent. Otherwise x and y must be whole values in int32
             // range, so 10.5 is rejected.
             if (const auto* where = args::field(call.args, "at"); where && !where->is_null()) {
                 auto x = args::whole<std::int32_t>(*where, "x");
                 auto y = args::whole<std::int32_t>(*where, "y");
                 if (!x || !y)
                     return std::unexpected(
                         args::not_whole("at", "a position {x, y} in whole pixels"));
                 at = PhysicalPosition{*x, *y};
             }
             return on_main(app, [&] { return app.core().backend().popup_menu(label, m, at); });
         }},
        {"set_as_app_menu",
         [](auto& app, auto&, NodePtr m) -> CommandResult {
             // Here an application menu is the menu bar of every window.
             for (const auto& window : app.windows()) {
                 // The label is copied before the main-thread call.
                 auto label = window->label();
                 auto shown =
                     on_main(app, [&] { return app.core().backend().set_window_menu(label, m); });
                 // The first window that fails stops the loop, and windows before it keep the new
                 // menu.
                 if (!shown)
                     return shown;
             }
             return done();
         }},
        {"set_as_window_menu",
         [](auto& app, auto& call, NodePtr m) -> CommandResult {
             std::string label =
                 args::optional_text(call.args, "window").value_or(call.window_label);
             return on_main(app, [&] { return app.core().backend().set_window_menu(label, m); });
         }},
        {"text",
         [](auto&, auto&, NodePtr m) { return CommandResult(boost::json::string(m->text())); }},
        {"set_text",
         [](auto&, auto& call, NodePtr m) -> CommandResult {
             auto text = args::text(call.args, "text");
             if (!text)
                 return std::unexpected(text.error());
             m->set_text(*text);
             return done();
         }},
        {"is_enabled", [](auto&, auto&, NodePtr m) { return CommandResult(m->enabled()); }},
        {"set_enabled",
         [](auto&, auto& call, NodePtr m) -> CommandResult {
             // An absent flag gets the same error as a non-boolean one.
             auto on = args::optional_flag(call.args, "enabled");
             if (!on)
                 return std::unexpected(std::string("invalid args `enabled`: expected a boolean"));
             m->set_enabled(*on);
             return done();
         }},
        {"set_accelerator",
         [](auto&, auto& call, NodePtr m) -> CommandResult {
             // An absent or non-string field passes an empty optional.
             m->set_accelerator(args::optional_text(call.args, "accelerator"));
             return done();
         }},
        {"is_checked",
         [](auto&, auto&, NodePtr m) -> CommandResult {
             if (m->kind() != MenuKind::Check)
                 return std::unexpected(std::string("not a check menu item"));
             return boost::json::value(m->checked());
         }},
        {"set_checked",
         [](auto&, auto& call, NodePtr m) -> CommandResult {
             auto on = args::optional_flag(call.args, "checked");
             // The kind is checked first, so a non-check item reports the kind error even when
             // `checked` is missing.
             if (m->kind() != MenuKind::Check)
                 return std::unexpected(std::string("not a check menu item"));
             if (!on)
                 return std::unexpected(std::string("invalid args `checked`: expected a boolean"));
             m->set_checked(*on);
             return done();
         }},
        {"set_icon",
         [](auto& app, auto& call, NodePtr m) -> CommandResult {
             const auto* icon = args::field(call.args, "icon");
             // An absent or null icon clears the icon.
             if (!icon || icon->is_null()) {
                 m->set_icon(std::nullopt);
                 return done();
             }
             auto image = image_argument(app, *icon, call.bytes);
             if (!image)
                 return std::unexpected(image.error());
             m->set_icon(std::move(*image));
             return done();
         }},
    };

    // Atomic counter behind generated ids. It starts at 0, so the first id is "menu-1".
    std::atomic<std::uint64_t> generated_ = 0;
};

} // namespace

std::unique_ptr<Service> make_menu_service() {
    return std::make_unique<MenuService>();
}

} // namespace desk
