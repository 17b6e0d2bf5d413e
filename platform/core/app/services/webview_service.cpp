// The page's web-view operations. Each window here holds exactly one web view, with the
// window's label, filling the window's inner area.
#include "platform/core/app/host_handle.hpp"
#include "platform/core/app/services/json_args.hpp"
#include "platform/core/app/services/services.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace desk {

namespace {

class WebviewService final : public Service {
  public:
    std::string_view identifier() const override { return "webview"; }

    std::optional<CommandResult> handle(const HostHandle& app, const CommandCall& call) override {
        const std::string& op = call.operation;
        if (op == "list") {
            boost::json::array all;
            for (const auto& window : app.windows())
                all.push_back(boost::json::object{{"label", window->label()},
                                                  {"windowLabel", window->label()}});
            return boost::json::value(std::move(all));
        }
        if (op != "position" && op != "size" && op != "internal_toggle_devtools")
            return std::nullopt;
        std::string label = args::optional_text(call.args, "label").value_or(call.webview_label);
        auto window = app.window(label);
        if (!window)
            return std::unexpected("webview not found: " + label);
        return answer_on_main(app, [&]() -> CommandResult {
            if (op == "internal_toggle_devtools") {
                if (auto toggled = window->toggle_devtools(); !toggled)
                    return std::unexpected(toggled.error());
                return boost::json::value(nullptr);
            }
            // The web view covers the window's inner area, so it sits at the origin of it.
            if (op == "position")
                return boost::json::value(boost::json::object{{"x", 0}, {"y", 0}});
            auto size = window->inner_size();
            if (!size)
                return std::unexpected(size.error());
            return boost::json::value(
                boost::json::object{{"width", size->width}, {"height", size->height}});
        });
    }
};

} // namespace

std::unique_ptr<Service> make_webview_service() {
    return std::make_unique<WebviewService>();
}

} // namespace desk
