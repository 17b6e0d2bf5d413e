// The permission authority: the catalogue and the table's maps, taken over once when the
// application context is built, then consulted on every call from a page and never changed.
#pragma once

#include "platform/core/permissions/catalogue.hpp"
#include "platform/core/permissions/origin.hpp"
#include "platform/core/permissions/table.hpp"

#include <expected>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace desk {

enum class AccessRefusal {
    denied,     // a denied grant of the call's origin kind lists the key
    not_listed, // the allowed map has no such key
    no_grant,   // the key is listed, but for other windows, web views or origins
};

// Memoised scope values of one command scope, or of the global scopes, as the operations
// that read them fill them in.
struct ScopeCache {
    std::optional<std::vector<boost::json::value>> allowed;
    std::optional<std::vector<boost::json::value>> denied;
};

class PermissionAuthority {
  public:
    // Takes both over; validates nothing against the catalogue (an unknown key in the table
    // stays there and fails when dispatched).
    static PermissionAuthority build(PermissionCatalogue catalogue, PermissionTable table);

    // The grants of `key` that apply to this call, copied, in their stored order.
    std::expected<std::vector<CommandGrant>, AccessRefusal>
    resolve_access(std::string_view key, std::string_view window_label,
                   std::string_view webview_label, CallOrigin origin) const;

    bool application_commands() const { return application_commands_; }

    const PermissionCatalogue& catalogue() const { return catalogue_; }
    const GrantMap& allowed() const { return allowed_; }
    const GrantMap& denied() const { return denied_; }
    const std::map<std::uint64_t, ScopeValues>& command_scopes() const { return command_scopes_; }
    const std::map<std::string, ScopeValues, std::less<>>& global_scopes() const {
        return global_scopes_;
    }
    const std::map<std::uint64_t, ScopeCache>& command_scope_caches() const {
        return command_scope_caches_;
    }
    const ScopeCache& global_scope_cache() const { return global_scope_cache_; }

  private:
    PermissionAuthority() = default;

    PermissionCatalogue catalogue_;
    GrantMap allowed_;
    GrantMap denied_;
    std::map<std::uint64_t, ScopeValues> command_scopes_;
    std::map<std::string, ScopeValues, std::less<>> global_scopes_;
    std::map<std::uint64_t, ScopeCache> command_scope_caches_;
    ScopeCache global_scope_cache_;
    bool application_commands_ = false;
    // Held only while one call's access is resolved, never while an operation runs. On the
    // heap so the authority can be moved into the application that keeps it.
    std::unique_ptr<std::mutex> lock_ = std::make_unique<std::mutex>();
};

} // namespace desk
