// The page's events: listeners in web views, and events sent to all of them or to the ones of
// one window. An event reaches a listener as a call of its callback in its page.
#include "platform/core/app/app_core.hpp"
#include "platform/core/app/services/json_args.hpp"
#include "platform/core/app/services/services.hpp"

#include <boost/json/object.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace desk {

namespace {

struct Listener {
    std::string event;
    PageCallback callback;
    std::string target; // the label the listener wants events sent to; empty: any
};

bool valid_event_name(const std::string& name) {
    return !name.empty() && std::ranges::all_of(name, [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
    });
}

std::expected<std::string, std::string> event_name(const boost::json::value& args) {
    auto name = args::text(args, "event");
    if (!name)
        return name;
    if (!valid_event_name(*name))
        return std::unexpected("invalid event name `" + *name +
                               "`: letters, digits, '-', '/', ':' and '_' only");
    return name;
}

// {"kind": "Any"} or {"kind": "...", "label": "main"}; a bare label is taken as it is.
std::string target_label(const boost::json::value* target) {
    if (!target)
        return {};
    if (target->is_string())
        return std::string(target->as_string());
    return args::optional_text(*target, "label").value_or("");
}

class EventService final : public Service {
  public:
    std::string_view identifier() const override { return "event"; }

    std::optional<CommandResult> handle(const HostHandle& app, const CommandCall& call) override {
        const std::string& op = call.operation;
        if (op != "listen" && op != "unlisten" && op != "emit" && op != "emit_to")
            return std::nullopt;
        auto event = event_name(call.args);
        if (!event)
            return std::unexpected(event.error());

        if (op == "listen") {
            auto handler = args::whole<std::int64_t>(call.args, "handler");
            if (!handler)
                return std::unexpected(handler.error());
            std::lock_guard lock(mutex_);
            const std::uint32_t id = next_++;
            listeners_.emplace(id, Listener{*event,
                                            {call.webview_label, *handler},
                                            target_label(args::field(call.args, "target"))});
            return boost::json::value(id);
        }
        if (op == "unlisten") {
            auto id = args::whole<std::uint32_t>(call.args, "eventId");
            if (!id)
                return std::unexpected(id.error());
            std::lock_guard lock(mutex_);
            auto found = listeners_.find(*id);
            // Only the web view that listened may stop listening.
            if (found != listeners_.end() && found->second.event == *event &&
                found->second.callback.webview == call.webview_label)
                listeners_.erase(found);
            return boost::json::value(nullptr);
        }

        const std::string to =
            op == "emit_to" ? target_label(args::field(call.args, "target")) : "";
        if (op == "emit_to" && to.empty())
            return std::unexpected(std::string("invalid args `target`: expected a label"));
        const boost::json::value* payload = args::field(call.args, "payload");
        std::vector<std::pair<std::uint32_t, PageCallback>> reached;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [id, listener] : listeners_) {
                if (listener.event != *event)
                    continue;
                // A sent-to event reaches the listeners of that web view that take it.
                if (!to.empty() && (listener.callback.webview != to ||
                                    (!listener.target.empty() && listener.target != to)))
                    continue;
                reached.emplace_back(id, listener.callback);
            }
        }
        for (const auto& [id, callback] : reached)
            app.core().deliver_to_page(
                callback, boost::json::object{{"event", *event},
                                              {"id", id},
                                              {"payload", payload ? *payload : nullptr}});
        return boost::json::value(nullptr);
    }

  private:
    std::mutex mutex_;
    std::map<std::uint32_t, Listener> listeners_;
    std::uint32_t next_ = 1;
};

} // namespace

std::unique_ptr<Service> make_event_service() {
    return std::make_unique<EventService>();
}

} // namespace desk
