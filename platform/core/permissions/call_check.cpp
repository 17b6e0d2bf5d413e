#include "platform/core/permissions/call_check.hpp"

#include "platform/core/permissions/command_key.hpp"
#include "platform/core/permissions/service_names.hpp"

namespace desk {

namespace {

// The received key comes from the page: it is quoted with control characters, quotes,
// backslashes and bytes above ASCII escaped, and cut short, so that the report stays one
// readable line whatever the page sent.
std::string quote_received(std::string_view received) {
    constexpr std::size_t shown = 64;
    constexpr std::string_view hex = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : received.substr(0, shown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    out += '"';
    if (received.size() > shown)
        out += " (" + std::to_string(received.size()) + " bytes, first " + std::to_string(shown) +
               " shown)";
    return out;
}

} // namespace

std::string answer_not_allowed(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

std::string answer_service_not_found(std::string_view service) {
    return "plugin " + std::string(service) + " not found";
}

std::string answer_operation_not_found(std::string_view operation) {
    return "Command " + std::string(operation) + " not found";
}

std::string answer_command_not_found(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

std::optional<DropCall> check_call_key(const CallKey& expected, std::string_view received) {
    if (expected.matches(received))
        return std::nullopt;
    return DropCall{"call dropped: wrong call key: expected \"" + expected.text() +
                    "\", received " + quote_received(received)};
}

CallCheck check_call(const PermissionAuthority& authority, const CallKey& expected,
                     const OriginRule& origin_rule, const RawCall& call) {
    if (auto drop = check_call_key(expected, call.call_key))
        return std::move(*drop);
    const CallOrigin origin = classify_origin(origin_rule, call.origin);
    auto access =
        authority.resolve_access(call.command, call.window_label, call.webview_label, origin);

    const auto split = split_command_key(call.command);
    const bool held_to_table =
        split.has_value() || authority.application_commands() || origin == CallOrigin::remote;
    if (!access && held_to_table && call.command != channel_fetch_key)
        return RefuseCall{answer_not_allowed(call.command)};

    std::vector<CommandGrant> grants = access ? std::move(*access) : std::vector<CommandGrant>{};
    if (split)
        return ServiceCall{std::string(split->service), std::string(split->operation),
                           std::move(grants)};
    return ApplicationCall{std::string(call.command), std::move(grants)};
}

} // namespace desk
