// The permission catalogue: for every service the host offers to its pages, an allow and a
// deny entry per operation and the service's default group. It is reference data: the
// check of a call never reads it, it only reads the permission table built from it.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace desk {

enum class TargetPlatform : std::uint8_t { Windows, MacOS, Linux, Android, IOS };

struct PermissionEntry {
    std::string identifier;
    std::vector<std::string> allowed_operations;
    std::vector<std::string> denied_operations;
    std::optional<std::string> description;
    std::optional<std::vector<boost::json::value>> allowed_scope;
    std::optional<std::vector<boost::json::value>> denied_scope;
    std::optional<std::vector<TargetPlatform>> platforms;
    std::optional<std::uint64_t> version; // never zero when present
};

// A group's members are entries of its own service ("allow-x") or, written
// "service:group", a group of another service. Their order is the order they were listed in.
struct PermissionGroup {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;
};

using EntryMap = std::map<std::string, PermissionEntry, std::less<>>;
using GroupMap = std::map<std::string, PermissionGroup, std::less<>>;

struct ServicePermissions {
    std::optional<PermissionGroup> default_group;
    std::optional<boost::json::value> service_value;
    EntryMap entries;
    GroupMap groups;
};

// Keyed by service identifier; std::string's ordering is byte order, shorter prefix first.
struct PermissionCatalogue {
    std::map<std::string, ServicePermissions, std::less<>> services;
};

// Stores under `identifier`, giving back whatever was there before.
std::optional<PermissionEntry> insert_entry(EntryMap& entries, std::string identifier,
                                            PermissionEntry entry);
std::optional<ServicePermissions>
insert_service(PermissionCatalogue& catalogue, std::string identifier, ServicePermissions service);

struct OperationRef {
    std::string service;
    std::string operation;
    auto operator<=>(const OperationRef&) const = default;
};

// The operations that a permission reference reaches from `service`: an entry or group
// identifier of that service, or "other:group". Unknown references reach nothing. The
// host never resolves at run time (its table is written out already); this is for
// checking that table against the catalogue.
std::set<OperationRef> resolve_permission(const PermissionCatalogue& catalogue,
                                          std::string_view service, std::string_view reference);

} // namespace desk
