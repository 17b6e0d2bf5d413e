/*
 * Inserts entries and services into the catalogue's maps, handing back whatever a duplicate
 * identifier displaced, and resolves a permission reference into the set of service operations it
 * reaches. Resolution walks entries, the default group and named groups recursively, switching
 * service on a prefixed reference, with depth capped at 16.
 */
#include "platform/core/permissions/catalogue.hpp"

namespace desk {

namespace {

template <class Map, class Value>
std::optional<Value> insert_or_swap(Map& map, std::string key, Value value) {
    auto [at, inserted] = map.try_emplace(std::move(key), std::move(value));
    if (inserted)
        return std::nullopt;
    // try_emplace leaves `value` untouched when the key is taken.
    std::optional<Value> previous(std::move(at->second));
    // The newest value wins and the displaced one is returned: inserting "a" twice returns the
    // first "a".
    at->second = std::move(value);
    return previous;
}

void resolve_into(const PermissionCatalogue& catalogue, std::string_view service,
                  std::string_view reference, std::set<OperationRef>& reached, int depth) {
    // Groups may name groups; a cycle would be a fault of the catalogue, not a reason to hang.
    if (depth > 16)
        return;
    // Only the first colon splits: "fs:read" from any service resolves "read" within "fs"; the hop
    // counts toward the depth cap.
    if (const auto colon = reference.find(':'); colon != std::string_view::npos) {
        resolve_into(catalogue, reference.substr(0, colon), reference.substr(colon + 1), reached,
                     depth + 1);
        return;
    }
    const auto found = catalogue.services.find(service);
    // An unknown service adds nothing and raises nothing.
    if (found == catalogue.services.end())
        return;
    const ServicePermissions& permissions = found->second;
    const auto walk = [&](const PermissionGroup& group) {
        for (const auto& member : group.members)
            resolve_into(catalogue, service, member, reached, depth + 1);
    };
    // An entry of that name wins over the default group, which wins over a named group of the same
    // name.
    if (const auto entry = permissions.entries.find(reference);
        entry != permissions.entries.end()) {
        // The set collapses an operation reached through several groups into one.
        for (const auto& operation : entry->second.allowed_operations)
            reached.insert({std::string(service), operation});
    } else if (permissions.default_group && permissions.default_group->identifier == reference) {
        walk(*permissions.default_group);
    } else if (const auto group = permissions.groups.find(reference);
               group != permissions.groups.end()) {
        walk(group->second);
    }
}

} // namespace

std::optional<PermissionEntry> insert_entry(EntryMap& entries, std::string identifier,
                                            PermissionEntry entry) {
    return insert_or_swap(entries, std::move(identifier), std::move(entry));
}

std::optional<ServicePermissions>
insert_service(PermissionCatalogue& catalogue, std::string identifier, ServicePermissions service) {
    return insert_or_swap(catalogue.services, std::move(identifier), std::move(service));
}

std::set<OperationRef> resolve_permission(const PermissionCatalogue& catalogue,
                                          std::string_view service, std::string_view reference) {
    std::set<OperationRef> reached;
    resolve_into(catalogue, service, reference, reached, 0);
    return reached;
}

} // namespace desk
