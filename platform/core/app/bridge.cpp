#include "platform/core/app/bridge.hpp"

#include "platform/core/app/app_core.hpp"
#include "platform/core/permissions/call_check.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cstdint>
#include <cstdio>
#include <utility>

namespace desk {

namespace {

// Reads a message only as far as its call key, building no values: the top-level "key"
// members, up to the first thing that cannot be read (broken JSON, nesting deeper than
// BridgeDispatcher::max_depth). The parser stops at that depth, so no message is too deep for
// this reading, and none costs more than the text of its key members.
class KeyReader {
  public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    // The first top-level "key" member's text ("" when it is not a text), and the first later
    // one that differs from it: a message with two different keys does not have the right one.
    std::optional<std::string> key;
    std::optional<std::string> other_key;
    // The top-level member being read when the reading stopped.
    std::string member;

    bool on_document_begin(boost::system::error_code&) { return true; }
    bool on_document_end(boost::system::error_code&) { return true; }
    bool on_object_begin(boost::system::error_code&) { return open(); }
    bool on_object_end(std::size_t, boost::system::error_code&) { return close(); }
    bool on_array_begin(boost::system::error_code&) { return open(); }
    bool on_array_end(std::size_t, boost::system::error_code&) { return close(); }
    bool on_key_part(boost::json::string_view part, std::size_t, boost::system::error_code&) {
        if (depth_ == 1)
            text_.append(part.data(), part.size());
        return true;
    }
    bool on_key(boost::json::string_view part, std::size_t n, boost::system::error_code& error) {
        on_key_part(part, n, error);
        if (depth_ == 1)
            member = std::exchange(text_, {});
        return true;
    }
    bool on_string_part(boost::json::string_view part, std::size_t, boost::system::error_code&) {
        if (in_key_member())
            text_.append(part.data(), part.size());
        return true;
    }
    bool on_string(boost::json::string_view part, std::size_t n, boost::system::error_code& error) {
        on_string_part(part, n, error);
        if (in_key_member())
            found(std::exchange(text_, {}));
        return true;
    }
    bool on_number_part(boost::json::string_view, boost::system::error_code&) { return true; }
    bool on_int64(std::int64_t, boost::json::string_view, boost::system::error_code&) {
        return scalar();
    }
    bool on_uint64(std::uint64_t, boost::json::string_view, boost::system::error_code&) {
        return scalar();
    }
    bool on_double(double, boost::json::string_view, boost::system::error_code&) {
        return scalar();
    }
    bool on_bool(bool, boost::system::error_code&) { return scalar(); }
    bool on_null(boost::system::error_code&) { return scalar(); }
    bool on_comment_part(boost::json::string_view, boost::system::error_code&) { return true; }
    bool on_comment(boost::json::string_view, boost::system::error_code&) { return true; }

  private:
    bool in_key_member() const { return depth_ == 1 && member == "key"; }
    void found(std::string text) {
        if (!key)
            key = std::move(text);
        else if (!other_key && text != *key)
            other_key = std::move(text);
    }
    bool scalar() {
        if (in_key_member())
            found({});
        return true;
    }
    bool open() {
        if (in_key_member())
            found({});
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    std::size_t depth_ = 0;
    std::string text_;
};

enum class Reading { whole, broken, too_deep };

struct KeyReading {
    std::string received_key; // "" when no key was found
    Reading reading = Reading::whole;
    bool deep_in_args = false;
};

KeyReading read_call_key(std::string_view payload, const CallKey& expected) {
    boost::json::parse_options options;
    options.max_depth = BridgeDispatcher::max_depth;
    boost::json::basic_parser<KeyReader> parser(options);
    boost::system::error_code error;
    const std::size_t read = parser.write_some(false, payload.data(), payload.size(), error);

    KeyReading result;
    const KeyReader& reader = parser.handler();
    if (reader.key) {
        // Of two different keys, at least one is wrong: that one is what the page sent.
        result.received_key =
            reader.other_key && expected.matches(*reader.key) ? *reader.other_key : *reader.key;
    }
    if (error == boost::json::error::too_deep) {
        result.reading = Reading::too_deep;
        result.deep_in_args = reader.member == "args";
    } else if (error || read != payload.size() || !parser.done()) {
        result.reading = Reading::broken;
    }
    return result;
}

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
    const KeyReading key = read_call_key(message.payload_json, call_key_);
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
