/*
 * Builds the authority by moving in the catalogue and the table's maps, with an empty scope cache
 * prepared per command scope. Resolving a call takes the mutex, checks the denied map first, then
 * whether the key is allowed at all, then keeps the allowed grants whose origin and labels fit, so
 * each failure maps to its own AccessRefusal.
 */
#include "platform/core/permissions/authority.hpp"

#include <algorithm>

namespace desk {

namespace {

bool origin_matches(const CommandGrant& grant, CallOrigin origin) {
    // Every grant is local (see GrantOrigin); a remote call matches none.
    return grant.origin == GrantOrigin::local && origin == CallOrigin::local;
}

bool labels_match(const CommandGrant& grant, std::string_view window_label,
                  std::string_view webview_label) {
    // A grant applies when any pattern of either list matches; one with both lists empty applies
    // to no call.
    const auto any_matches = [](const std::vector<GlobPattern>& patterns, std::string_view label) {
        return std::ranges::any_of(patterns,
                                   [&](const GlobPattern& p) { return p.matches(label); });
    };
    return any_matches(grant.webview_labels, webview_label) ||
           any_matches(grant.window_labels, window_label);
}

} // namespace

PermissionAuthority PermissionAuthority::build(PermissionCatalogue catalogue,
                                               PermissionTable table) {
    PermissionAuthority authority;
    authority.catalogue_ = std::move(catalogue);
    authority.allowed_ = std::move(table.allowed);
    authority.denied_ = std::move(table.denied);
    // One empty cache per command scope (the map's keys come sorted).
    for (const auto& [number, values] : table.command_scopes)
        authority.command_scope_caches_.try_emplace(number);
    // Moved only after the loop above has read its keys; moving first would leave the caches
    // empty.
    authority.command_scopes_ = std::move(table.command_scopes);
    authority.global_scopes_ = std::move(table.global_scopes);
    authority.application_commands_ = table.application_commands;
    return authority;
}

std::expected<std::vector<CommandGrant>, AccessRefusal>
PermissionAuthority::resolve_access(std::string_view key, std::string_view window_label,
                                    std::string_view webview_label, CallOrigin origin) const {
    // Held for the whole lookup; the grants are returned as copies, so nothing refers into the
    // maps once it is released.
    const std::scoped_lock hold(*lock_);
    // An outright denial needs only the origin kind; labels do not soften it.
    if (const auto denied = denied_.find(key); denied != denied_.end()) {
        // A denial refuses only when one of its grants matches the origin; a remote call matches
        // none, so it falls through to the allowed map.
        if (std::ranges::any_of(denied->second,
                                [&](const CommandGrant& g) { return origin_matches(g, origin); }))
            return std::unexpected(AccessRefusal::denied);
    }
    const auto allowed = allowed_.find(key);
    // A key absent here is not_listed even when the denied map has it for another origin kind.
    if (allowed == allowed_.end())
        return std::unexpected(AccessRefusal::not_listed);
    std::vector<CommandGrant> applying;
    for (const auto& grant : allowed->second) {
        if (origin_matches(grant, origin) && labels_match(grant, window_label, webview_label))
            applying.push_back(grant);
    }
    // The key is listed but no grant fits: a remote call to any listed key always ends here, since
    // origin_matches fails for it.
    if (applying.empty())
        return std::unexpected(AccessRefusal::no_grant);
    return applying;
}

} // namespace desk
