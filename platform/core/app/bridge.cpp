#include "platform/core/app/bridge.hpp"

#include "platform/core/app/app_core.hpp"
#include "platform/core/permissions/call_check.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cstdio>

namespace desk {

namespace {

struct PageCall {
    std::string command;
    std::string call_key;
    boost::json::value args;
};

std::expected<PageCall, std::string> read_page_call(std::string_view payload) {
    boost::system::error_code error;
    auto value = boost::json::parse(payload, error);
    if (error || !value.is_object())
        return std::unexpected(std::string("invalid call: not a JSON object"));
    const auto& object = value.as_object();
    PageCall call;
    if (const auto* cmd = object.if_contains("cmd"); cmd && cmd->is_string())
        call.command = std::string(cmd->as_string());
    else
        return std::unexpected(std::string("invalid call: `cmd` is not a text"));
    // A missing key is a wrong key: the call is dropped like any other that lacks it.
    if (const auto* key = object.if_contains("key"); key && key->is_string())
        call.call_key = std::string(key->as_string());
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
    auto call = read_page_call(message.payload_json);
    if (!call)
        return reply(std::unexpected(call.error()));

    RawCall raw{call->command, call->call_key, message.origin, message.window_label,
                message.webview_label};
    auto checked = check_call(*authority_, call_key_, origin_rule_, raw);

    if (auto* drop = std::get_if<DropCall>(&checked)) {
        report_dropped(drop->report);
        std::lock_guard lock(dropped_mutex_);
        dropped_.push_back(std::move(reply));
        return;
    }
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
