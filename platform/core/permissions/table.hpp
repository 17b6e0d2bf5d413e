// The permission table: which operations pages may call, from which windows and web views,
// and from which kind of page. Only this table decides a call; the catalogue is not read.
#pragma once

#include "platform/core/permissions/glob.hpp"

#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace desk {

// Grants are for the host's own content only. A grant for remote pages would need URL
// patterns matched against page addresses; nothing here grants remote pages, so the
// check treats every remote call as having no grant.
enum class GrantOrigin : std::uint8_t { local };

// One permission to call one operation. It applies when the call's origin kind is the
// grant's and a web-view pattern matches the calling web view's label or a window pattern
// matches the label of the window that holds it.
struct CommandGrant {
    std::optional<std::uint64_t> scope; // a key of the table's command scopes
    std::vector<GlobPattern> window_labels;
    std::vector<GlobPattern> webview_labels;
    GrantOrigin origin = GrantOrigin::local;

    bool operator==(const CommandGrant&) const = default;
};

struct ScopeValues {
    std::vector<boost::json::value> allowed;
    std::vector<boost::json::value> denied;
};

// Command key -> non-empty list of grants.
using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct PermissionTable {
    GrantMap allowed;
    GrantMap denied; // consulted first; a key may stand in both
    std::map<std::uint64_t, ScopeValues> command_scopes;
    std::map<std::string, ScopeValues, std::less<>> global_scopes; // by service identifier
    // Whether calls that name no service are held to the table as well.
    bool application_commands = false;
};

// Stores the grants under `key`, giving back whatever was stored there before.
std::optional<std::vector<CommandGrant>> insert_key(GrantMap& map, std::string key,
                                                    std::vector<CommandGrant> grants);

} // namespace desk
