/*
 * Turns one raw call into one of four outcomes. The call key is checked first, then the origin is
 * classified and access resolved; whether a failed access refuses the call depends on whether the
 * key is held to the table. A call that goes on becomes a service call when its key splits into
 * service and operation, an application call otherwise.
 */
#include "platform/core/permissions/call_check.hpp"

#include "platform/core/permissions/command_key.hpp"
#include "platform/core/permissions/service_names.hpp"

namespace desk {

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
    // Neither key is written, only the received key's length: standard error goes where other
    // programs of the session read, and a received key may be the host's own with a change.
    return DropCall{"call dropped: wrong call key: received " +
                    (received.empty() ? std::string("no key")
                                      : "a key of " + std::to_string(received.size()) + " bytes")};
}

CallCheck check_call(const PermissionAuthority& authority, const CallKey& expected,
                     const OriginRule& origin_rule, const RawCall& call) {
    // A wrong key returns before the authority is consulted, so its lock is not taken.
    if (auto drop = check_call_key(expected, call.call_key))
        return std::move(*drop);
    const CallOrigin origin = classify_origin(origin_rule, call.origin);
    auto access =
        authority.resolve_access(call.command, call.window_label, call.webview_label, origin);

    const auto split = split_command_key(call.command);
    // Held to the table: every key that splits, every key when application commands are set, and
    // every call from a remote origin; a local, unsplit key with application commands off goes on
    // even without grants.
    const bool held_to_table =
        split.has_value() || authority.application_commands() || origin == CallOrigin::remote;
    // The channel fetch key is never refused here, whatever access said.
    if (!access && held_to_table && call.command != channel_fetch_key)
        return RefuseCall{answer_not_allowed(call.command)};

    // A call that failed access but was not refused goes on with no grants.
    std::vector<CommandGrant> grants = access ? std::move(*access) : std::vector<CommandGrant>{};
    if (split)
        return ServiceCall{std::string(split->service), std::string(split->operation),
                           std::move(grants)};
    return ApplicationCall{std::string(call.command), std::move(grants)};
}

} // namespace desk
