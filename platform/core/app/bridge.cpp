#include "platform/core/app/bridge.hpp"

#include "platform/core/app/app_core.hpp"
#include "platform/core/app/call_key_reader.hpp"
#include "platform/core/app/services/json_args.hpp"
#include "platform/core/permissions/call_check.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

namespace desk {

namespace {

// Where a call's bytes wait, and the size of each of its blocks in turn.
struct BytesBeside {
    std::string name;
    std::vector<std::size_t> sizes;
};

struct PageCall {
    std::string command;
    boost::json::value args;
    std::optional<BytesBeside> bytes;
};

std::string too_large(std::string_view what, std::size_t size, std::size_t bound) {
    return std::string(what) + " too large: " + std::to_string(size) + " bytes (at most " +
           std::to_string(bound) + ")";
}

// The message's "bytes" member, {"at": <name>, "sizes": [<size>...]}, within the bounds.
std::expected<BytesBeside, std::string> read_bytes_beside(const boost::json::value& value) {
    const auto invalid = [] {
        return std::unexpected(std::string("invalid call: `bytes` is not where and how many"));
    };
    const auto* object = value.if_object();
    const auto* at = object ? object->if_contains("at") : nullptr;
    const auto* sizes = object ? object->if_contains("sizes") : nullptr;
    if (!at || !at->is_string() || !sizes || !sizes->is_array())
        return invalid();
    const auto& list = sizes->as_array();
    if (list.size() > MAX_BRIDGE_BLOCKS)
        return std::unexpected("invalid call: too many blocks of bytes: " +
                               std::to_string(list.size()) + " (at most " +
                               std::to_string(MAX_BRIDGE_BLOCKS) + ")");
    BytesBeside beside{std::string(at->as_string()), {}};
    std::size_t total = 0;
    for (const auto& size : list) {
        const auto n = args::whole_value<std::size_t>(size);
        if (!n)
            return invalid();
        total = *n > SIZE_MAX - total ? SIZE_MAX : total + *n; // never wraps around
        beside.sizes.push_back(*n);
    }
    if (total > MAX_BRIDGE_BYTES)
        return std::unexpected("invalid call: " + too_large("bytes", total, MAX_BRIDGE_BYTES));
    return beside;
}

// The call's blocks, cut from the bytes that waited for it.
std::expected<std::vector<ByteBlock>, std::string>
take_blocks(const BridgeMessage& message, const BytesBeside& beside) {
    auto taken = message.take_bytes ? message.take_bytes(beside.name) : std::nullopt;
    if (!taken)
        return std::unexpected(std::string("invalid call: its bytes were not found"));
    std::size_t total = 0;
    for (const std::size_t size : beside.sizes)
        total += size;
    if (taken->size() != total)
        return std::unexpected("invalid call: its bytes are " + std::to_string(taken->size()) +
                               " bytes, not the " + std::to_string(total) + " it names");
    std::vector<ByteBlock> blocks;
    if (beside.sizes.size() == 1)
        blocks.push_back(std::make_shared<std::vector<std::uint8_t>>(std::move(*taken)));
    else
        for (std::size_t from = 0; const std::size_t size : beside.sizes) {
            const auto begin = taken->begin() + static_cast<std::ptrdiff_t>(from);
            blocks.push_back(std::make_shared<std::vector<std::uint8_t>>(
                begin, begin + static_cast<std::ptrdiff_t>(size)));
            from += size;
        }
    return blocks;
}

// The whole message, once its key is known to be right. The page's bridge writes its own head
// ("key", "cmd" and, with bytes, "bytes") and then "args" with the arguments' text as the page
// handed it over: that text must be one JSON value, so that nothing in it adds to the head or
// takes its place.
std::expected<PageCall, std::string> read_page_call(std::string_view payload,
                                                    const KeyReading& key) {
    const auto invalid = [](const char* why) { return std::unexpected(std::string(why)); };
    if (key.reading == Reading::too_deep)
        return invalid(key.deep_in_args ? "invalid call: arguments nested too deeply"
                                        : "invalid call: nested too deeply");
    if (key.args_not_one_value)
        return invalid("invalid call: its arguments are not one JSON value");
    if (key.reading != Reading::whole)
        return invalid("invalid call: not a JSON object");
    if (key.member_twice)
        return invalid("invalid call: a member of the message comes twice");
    boost::json::parse_options options;
    options.max_depth = BridgeDispatcher::max_depth;
    boost::system::error_code error;
    auto value = boost::json::parse(payload, error, {}, options);
    if (error || !value.is_object())
        return invalid("invalid call: not a JSON object");
    const auto& object = value.as_object();
    PageCall call;
    if (const auto* cmd = object.if_contains("cmd"); cmd && cmd->is_string())
        call.command = std::string(cmd->as_string());
    else
        return invalid("invalid call: `cmd` is not a text");
    if (const auto* args = object.if_contains("args"))
        call.args = *args;
    if (const auto* bytes = object.if_contains("bytes")) {
        auto beside = read_bytes_beside(*bytes);
        if (!beside)
            return std::unexpected(std::move(beside.error()));
        call.bytes = std::move(*beside);
    }
    return call;
}

// Lets go at once of the bytes a call's head names, for a call that fails before it takes them.
// Only for a call with the right key: the bytes were handed over with it.
void let_go_of_bytes(const BridgeMessage& message, const KeyReading& key) {
    if (!key.bytes_at.empty() && message.take_bytes)
        message.take_bytes(key.bytes_at);
}

void report_dropped(const std::string& line) {
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

struct Check {
    std::shared_ptr<const PermissionAuthority> authority;
    CallKey call_key;
    OriginRule origin_rule;
};

// Everything but the size of the message's JSON: its key, its JSON, its bytes, the permission
// table, then the operation.
void check_and_run(const Check& check, const HostHandle& app, BridgeMessage message,
                   BridgeReply reply) {
    const std::string& payload = message.payload_json;
    const KeyReading key = read_call_key(payload, BridgeDispatcher::max_depth);
    if (auto drop = check_call_key(check.call_key, key.received_key))
        return report_dropped(drop->report);
    auto call = read_page_call(payload, key);
    if (!call) {
        let_go_of_bytes(message, key);
        return reply(std::unexpected(call.error()));
    }
    // Taken whatever happens to the call next, so that its bytes never outlive it.
    std::vector<ByteBlock> blocks;
    if (call->bytes) {
        auto taken = take_blocks(message, *call->bytes);
        if (!taken)
            return reply(std::unexpected(std::move(taken.error())));
        blocks = std::move(*taken);
    }

    RawCall raw{call->command, key.received_key, message.origin, message.window_label,
                message.webview_label};
    auto checked = check_call(*check.authority, check.call_key, check.origin_rule, raw);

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
                        message.webview_label, std::move(blocks)};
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
    reply(BridgeAnswer{boost::json::serialize((*result)->json), std::move((*result)->bytes)});
}

} // namespace

BridgeDispatcher::BridgeDispatcher(std::shared_ptr<const PermissionAuthority> authority,
                                   CallKey call_key, OriginRule origin_rule, Executor executor)
    : authority_(std::move(authority)), call_key_(std::move(call_key)),
      origin_rule_(std::move(origin_rule)), executor_(std::move(executor)) {}

void BridgeDispatcher::dispatch(const HostHandle& app, BridgeMessage message, BridgeReply reply) {
    // A dropped call's reply goes with this function's end, or its work's, unanswered.
    if (const std::size_t size = message.payload_json.size(); size > max_message_size) {
        // Answered, as any refused call is, when the key the page's bridge sends first is there;
        // nothing past the prefix is read for it.
        const std::string_view prefix =
            std::string_view(message.payload_json).substr(0, key_prefix);
        const KeyReading key = read_call_key(prefix, max_depth);
        const std::string what = too_large("message", size, max_message_size);
        if (check_call_key(call_key_, key.received_key))
            return report_dropped("call dropped: " + what);
        let_go_of_bytes(message, key);
        return reply(std::unexpected("invalid call: " + what));
    }
    executor_([check = Check{authority_, call_key_, origin_rule_}, app,
               message = std::move(message), reply = std::move(reply)]() mutable {
        check_and_run(check, app, std::move(message), std::move(reply));
    });
}

} // namespace desk
