#include "platform/core/app/bridge.hpp"

#include "platform/core/app/app_core.hpp"
#include "platform/core/app/call_key_reader.hpp"
#include "platform/core/permissions/call_check.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cstdint>
#include <cstdio>
#include <utility>

namespace desk {

namespace {

struct PageCall {
    std::string command;
    boost::json::value args;
};

// The whole message, once its key is known to be right.
std::expected<PageCall, std::string> read_page_call(std::string_view payload, Reading reading,
                                                    bool deep_in_args) {
    if (reading == Reading::too_deep)
        return std::unexpected(std::string(deep_in_args
                                               ? "invalid call: arguments nested too deeply"
                                               : "invalid call: nested too deeply"));
    boost::json::parse_options options;
    options.max_depth = BridgeDispatcher::max_depth;
    boost::system::error_code error;
    auto value = reading == Reading::whole ? boost::json::parse(payload, error, {}, options)
                                           : boost::json::value();
    if (reading != Reading::whole || error || !value.is_object())
        return std::unexpected(std::string("invalid call: not a JSON object"));
    const auto& object = value.as_object();
    PageCall call;
    if (const auto* cmd = object.if_contains("cmd"); cmd && cmd->is_string())
        call.command = std::string(cmd->as_string());
    else
        return std::unexpected(std::string("invalid call: `cmd` is not a text"));
    if (const auto* args = object.if_contains("args"))
        call.args = *args;
    return call;
}

void report_dropped(const std::string& line) {
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

BridgeDispatcher::BridgeDispatcher(std::shared_ptr<const PermissionAuthority> authority,
                                   CallKey call_key, OriginRule origin_rule, Executor executor)
    : authority_(std::move(authority)), call_key_(std::move(call_key)),
      origin_rule_(std::move(origin_rule)), executor_(std::move(executor)) {}

void BridgeDispatcher::dispatch(const HostHandle& app, const BridgeMessage& message,
                                BridgeReply reply) {
    // A dropped call's reply goes with this function's end, unanswered.
    if (message.payload_json.size() > max_message_size)
        return report_dropped(
            "call dropped: message too large: " + std::to_string(message.payload_json.size()) +
            " bytes (at most " + std::to_string(max_message_size) + ")");
    const KeyReading key = read_call_key(message.payload_json, call_key_, max_depth);
    if (auto drop = check_call_key(call_key_, key.received_key))
        return report_dropped(drop->report);

    auto call = read_page_call(message.payload_json, key.reading, key.deep_in_args);
    if (!call)
        return reply(std::unexpected(call.error()));

    RawCall raw{call->command, key.received_key, message.origin, message.window_label,
                message.webview_label};
    auto checked = check_call(*authority_, call_key_, origin_rule_, raw);

    if (auto* drop = std::get_if<DropCall>(&checked))
        return report_dropped(drop->report);
    if (auto* refuse = std::get_if<RefuseCall>(&checked))
        return reply(std::unexpected(refuse->answer));
    if (auto* own = std::get_if<ApplicationCall>(&checked))
        // The application registers no command of its own.
        return reply(std::unexpected(answer_command_not_found(own->command)));

    auto& routed = std::get<ServiceCall>(checked);
    Service* target = nullptr;
    for (const auto& service : app.core().services())
        if (service->identifier() == routed.service) {
            target = service.get();
            break;
        }
    if (!target)
        return reply(std::unexpected(answer_service_not_found(routed.service)));

    CommandCall command{routed.operation, std::move(call->args), message.window_label,
                        message.webview_label};
    executor_([app, target, command = std::move(command), reply = std::move(reply)]() mutable {
        std::optional<CommandResult> result;
        try {
            result = target->handle(app, command);
        } catch (const std::exception& fault) {
            result = std::unexpected(std::string(fault.what()));
        }
        if (!result)
            return reply(std::unexpected(answer_operation_not_found(command.operation)));
        if (!*result)
            return reply(std::unexpected(std::move(result->error())));
        reply(boost::json::serialize(**result));
    });
}

} // namespace desk
