// The page's window operations: the queries, the few changes a page may make (drag, minimise,
// ask to close, the maximise toggle), and the rest of what a window can do here.
#include "platform/core/app/host_handle.hpp"
#include "platform/core/app/services/json_args.hpp"
#include "platform/core/app/services/services.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <functional>
#include <map>

namespace desk {

namespace {

using json = boost::json::value;

json to_json(bool value) {
    return value;
}
json to_json(double value) {
    return value;
}
json to_json(const std::string& value) {
    return boost::json::string(value);
}
json to_json(const PhysicalPosition& p) {
    return boost::json::object{{"x", p.x}, {"y", p.y}};
}
json to_json(const PhysicalSize& s) {
    return boost::json::object{{"width", s.width}, {"height", s.height}};
}
json to_json(WindowTheme theme) {
    return theme == WindowTheme::Dark ? "dark" : "light";
}
json to_json(const Monitor& m) {
    json name = m.name ? json(boost::json::string(*m.name)) : json(nullptr);
    return boost::json::object{{"name", name},
                               {"position", to_json(m.position)},
                               {"size", to_json(m.size)},
                               {"scaleFactor", m.scale_factor}};
}
json to_json(const std::optional<Monitor>& m) {
    return m ? to_json(*m) : json(nullptr);
}
json to_json(const std::vector<Monitor>& all) {
    boost::json::array out;
    for (const auto& m : all)
        out.push_back(to_json(m));
    return out;
}

template <class T> CommandResult answer(const std::expected<T, std::string>& value) {
    if (!value)
        return std::unexpected(value.error());
    return to_json(*value);
}

CommandResult answer(const WindowResult& done) {
    if (!done)
        return std::unexpected(done.error());
    return json(nullptr);
}

using Operation = std::function<CommandResult(Window&, const CommandCall&)>;

const std::map<std::string, Operation, std::less<>>& operations() {
    static const std::map<std::string, Operation, std::less<>> table = {
        // Changes.
        {"show", [](Window& w, auto&) { return answer(w.show()); }},
        {"hide", [](Window& w, auto&) { return answer(w.hide()); }},
        {"minimize", [](Window& w, auto&) { return answer(w.minimize()); }},
        {"unminimize", [](Window& w, auto&) { return answer(w.unminimize()); }},
        {"set_focus", [](Window& w, auto&) { return answer(w.set_focus()); }},
        {"start_dragging", [](Window& w, auto&) { return answer(w.start_dragging()); }},
        {"close", [](Window& w, auto&) { return answer(w.close()); }},
        {"toggle_maximize", [](Window& w, auto&) { return answer(w.toggle_maximize()); }},
        {"internal_toggle_maximize",
         [](Window& w, auto&) -> CommandResult {
             // The page's double click on its title bar: a window that cannot be resized stays.
             auto resizable = w.is_resizable();
             if (resizable && !*resizable)
                 return json(nullptr);
             return answer(w.toggle_maximize());
         }},
        // Queries.
        {"is_visible", [](Window& w, auto&) { return answer(w.is_visible()); }},
        {"is_minimized", [](Window& w, auto&) { return answer(w.is_minimized()); }},
        {"is_maximized", [](Window& w, auto&) { return answer(w.is_maximized()); }},
        {"is_focused", [](Window& w, auto&) { return answer(w.is_focused()); }},
        {"is_fullscreen", [](Window& w, auto&) { return answer(w.is_fullscreen()); }},
        {"is_decorated", [](Window& w, auto&) { return answer(w.is_decorated()); }},
        {"is_resizable", [](Window& w, auto&) { return answer(w.is_resizable()); }},
        {"is_maximizable", [](Window& w, auto&) { return answer(w.is_maximizable()); }},
        {"is_minimizable", [](Window& w, auto&) { return answer(w.is_minimizable()); }},
        {"is_closable", [](Window& w, auto&) { return answer(w.is_closable()); }},
        {"is_enabled", [](Window& w, auto&) { return answer(w.is_enabled()); }},
        {"is_always_on_top", [](Window& w, auto&) { return answer(w.is_always_on_top()); }},
        {"title", [](Window& w, auto&) { return answer(w.title()); }},
        {"scale_factor", [](Window& w, auto&) { return answer(w.scale_factor()); }},
        {"inner_position", [](Window& w, auto&) { return answer(w.inner_position()); }},
        {"outer_position", [](Window& w, auto&) { return answer(w.outer_position()); }},
        {"inner_size", [](Window& w, auto&) { return answer(w.inner_size()); }},
        {"outer_size", [](Window& w, auto&) { return answer(w.outer_size()); }},
        {"theme", [](Window& w, auto&) { return answer(w.theme()); }},
        {"current_monitor", [](Window& w, auto&) { return answer(w.current_monitor()); }},
        {"primary_monitor", [](Window& w, auto&) { return answer(w.primary_monitor()); }},
        {"available_monitors", [](Window& w, auto&) { return answer(w.available_monitors()); }},
        {"cursor_position", [](Window& w, auto&) { return answer(w.cursor_position()); }},
        {"monitor_from_point",
         [](Window& w, const CommandCall& call) -> CommandResult {
             // The point keeps its fractions: the window finds the pixel that holds it.
             auto x = args::number_within<std::int32_t>(call.args, "x", "a position in pixels");
             auto y = args::number_within<std::int32_t>(call.args, "y", "a position in pixels");
             if (!x)
                 return std::unexpected(x.error());
             if (!y)
                 return std::unexpected(y.error());
             return answer(w.monitor_from_point(*x, *y));
         }},
        // Operations of other systems' windows, which a desktop window here does not have.
        {"activity_name",
         [](Window&, auto&) -> CommandResult {
             return std::unexpected(std::string("activity_name is only available on Android"));
         }},
        {"scene_identifier",
         [](Window&, auto&) -> CommandResult {
             return std::unexpected(std::string("scene_identifier is only available on iOS"));
         }},
    };
    return table;
}

class WindowService final : public Service {
  public:
    std::string_view identifier() const override { return "window"; }

    std::optional<CommandResult> handle(const HostHandle& app, const CommandCall& call) override {
        if (call.operation == "list") {
            boost::json::array labels;
            for (const auto& window : app.windows())
                labels.push_back(boost::json::string(window->label()));
            return json(std::move(labels));
        }
        auto found = operations().find(call.operation);
        if (found == operations().end())
            return std::nullopt;
        // The page names the window it means; without a name, its own window.
        std::string label = args::optional_text(call.args, "label").value_or(call.window_label);
        auto window = app.window(label);
        if (!window)
            return std::unexpected("window not found: " + label);
        // The window answers on the main thread; a page call waits for it only so long.
        return answer_on_main(app, [&] { return found->second(*window, call); });
    }
};

} // namespace

std::unique_ptr<Service> make_window_service() {
    return std::make_unique<WindowService>();
}

} // namespace desk
