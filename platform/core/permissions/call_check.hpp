// The check that every call from a page passes before any host operation runs.
//
// Order: the call key (a wrong one drops the call unanswered), the page's origin, access
// under the authority's lock, the split of the key, the gate. Refusals are answers to the
// page only: they are never logged and change nothing, so the page may call again at once.
#pragma once

#include "platform/core/permissions/authority.hpp"
#include "platform/core/permissions/call_key.hpp"
#include "platform/core/permissions/origin.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace desk {

// What the script bridge hands over for one call. The origin and the labels come from the
// web view and the window it sits in, never from the page's message.
struct RawCall {
    std::string_view command;  // the command key as the page sent it
    std::string_view call_key; // the call key as the page sent it
    std::string_view origin;   // the calling page's address or origin, as the web view reports it
    std::string_view window_label;
    std::string_view webview_label;
};

// No answer at all: the page's call never completes. `report` is the one line (no line
// feed) that the bridge writes to the standard error stream.
struct DropCall {
    std::string report;
};

// The page's call fails with `answer` as its value.
struct RefuseCall {
    std::string answer;
};

// Goes on to the operation `operation` of the first service registered as `service`.
// If there is none, answer answer_service_not_found(service); if that service does not
// handle the operation, answer_operation_not_found(operation).
struct ServiceCall {
    std::string service;
    std::string operation;
    std::vector<CommandGrant> grants; // empty for the streaming-channel command
};

// A key that names no service: it goes to the application's own command handler, which
// answers answer_command_not_found(command) when it has no such command.
struct ApplicationCall {
    std::string command;
    std::vector<CommandGrant> grants;
};

using CallCheck = std::variant<DropCall, RefuseCall, ServiceCall, ApplicationCall>;

CallCheck check_call(const PermissionAuthority& authority, const CallKey& expected,
                     const OriginRule& origin_rule, const RawCall& call);

// The first step of check_call alone: the drop for a received key that is not `expected`, or
// nothing when it is. For a bridge that must look at the key before it can read the rest.
std::optional<DropCall> check_call_key(const CallKey& expected, std::string_view received);

// The answers a page receives, word for word.
std::string answer_not_allowed(std::string_view command);
std::string answer_service_not_found(std::string_view service);
std::string answer_operation_not_found(std::string_view operation);
std::string answer_command_not_found(std::string_view command);

} // namespace desk
