/*
 * Checks the permission catalogue that vd::construire_catalogue builds: which services it holds
 * and in what order, how many operations, entries and default-group members each has, and how
 * entries are named. It also checks where default groups point, and which operations a permission
 * reference reaches through desk::resolve_permission. The catalogue is built once and shared by
 * every test.
 */
#include "config/permissions/permissions.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Function-local static: built on first use and reused by all tests.
const desk::PermissionCatalogue& catalogue() {
    static const desk::PermissionCatalogue built = vd::construire_catalogue();
    return built;
}

// Entry names spell operations with hyphens: set_visible_on_all_workspaces becomes
// set-visible-on-all-workspaces.
std::string hyphenated(std::string name) {
    std::ranges::replace(name, '_', '-');
    return name;
}

// Results are gathered as "service|operation" strings in a set, so the order in which resolution
// yields them and any repeats do not matter. An unknown service or entry gives an empty set.
std::set<std::string> operations_reached(std::string_view service, std::string_view reference) {
    std::set<std::string> names;
    for (const auto& ref : desk::resolve_permission(catalogue(), service, reference))
        names.insert(ref.service + "|" + ref.operation);
    return names;
}

// The services come out in byte order, and identifiers are case-sensitive, so "Window" is not
// "window".
TEST(Catalogue, HoldsThirteenServicesInByteOrder) {
    std::vector<std::string> services;
    for (const auto& [identifier, permissions] : catalogue().services)
        services.push_back(identifier);
    const std::vector<std::string> expected{"app",  "autostart", "core",  "event",   "image",
                                            "log",  "menu",      "path",  "process", "resources",
                                            "tray", "webview",   "window"};
    EXPECT_EQ(services, expected);
    EXPECT_FALSE(catalogue().services.contains("shell"));
    EXPECT_FALSE(catalogue().services.contains("Window"));
}

TEST(Catalogue, OperationsEntriesAndDefaultGroupsPerService) {
    struct Row {
        std::size_t operations;
        std::size_t default_members;
    };
    // Operations of each service and the size of its default group.
    const std::map<std::string, Row> rows{
        {"autostart", {3, 3}}, {"core", {0, 9}},     {"app", {16, 8}},     {"event", {4, 4}},
        {"image", {5, 5}},     {"menu", {22, 22}},   {"path", {8, 8}},     {"resources", {1, 1}},
        {"tray", {12, 12}},    {"webview", {18, 4}}, {"window", {79, 28}}, {"log", {1, 1}},
        {"process", {5, 1}}};
    // Adds up across services: 174 operations with two entries each gives 348. Thirteen groups
    // means one default group per service and no others.
    std::size_t operations = 0, entries = 0, groups = 0;
    for (const auto& [identifier, service] : catalogue().services) {
        ASSERT_TRUE(rows.contains(identifier)) << identifier;
        const Row row = rows.at(identifier);
        // Each operation has one allow entry and one deny entry, hence twice the count.
        EXPECT_EQ(service.entries.size(), 2 * row.operations) << identifier;
        ASSERT_TRUE(service.default_group) << identifier;
        EXPECT_EQ(service.default_group->members.size(), row.default_members) << identifier;
        EXPECT_TRUE(service.groups.empty()) << identifier;
        EXPECT_FALSE(service.service_value) << identifier;
        operations += row.operations;
        entries += service.entries.size();
        groups += (service.default_group ? 1 : 0) + service.groups.size();
    }
    EXPECT_EQ(operations, 174u);
    EXPECT_EQ(entries, 348u);
    EXPECT_EQ(groups, 13u);
}

// Each entry allows or denies exactly one operation and is named allow- or deny- plus the
// hyphenated operation. Because the allowed and denied counts must be equal, every allow entry has
// a matching deny entry.
TEST(Catalogue, EveryOperationHasOneAllowAndOneDenyEntryNamedAfterIt) {
    for (const auto& [identifier, service] : catalogue().services) {
        std::map<std::string, int> allowed, denied;
        for (const auto& [key, entry] : service.entries) {
            EXPECT_EQ(key, entry.identifier);
            EXPECT_FALSE(entry.description) << key;
            EXPECT_FALSE(entry.allowed_scope || entry.denied_scope || entry.platforms ||
                         entry.version)
                << key;
            const bool allows = !entry.allowed_operations.empty();
            const auto& ops = allows ? entry.allowed_operations : entry.denied_operations;
            ASSERT_EQ(ops.size(), 1u) << key;
            EXPECT_TRUE((allows ? entry.denied_operations : entry.allowed_operations).empty());
            EXPECT_EQ(key, (allows ? "allow-" : "deny-") + hyphenated(ops[0]));
            ++(allows ? allowed : denied)[ops[0]];
        }
        EXPECT_EQ(allowed, denied) << identifier;
        for (const auto& [operation, count] : allowed)
            EXPECT_EQ(count, 1) << identifier << " " << operation;
    }
}

TEST(Catalogue, GroupsHaveEmptyDescriptionsAndExistingMembersInStoredOrder) {
    for (const auto& [identifier, service] : catalogue().services) {
        const auto& group = *service.default_group;
        EXPECT_EQ(group.identifier, "default");
        EXPECT_EQ(group.description, "");
        for (const auto& member : group.members) {
            // The core service has no entries of its own. Its members are "service:group"
            // references, each to another service's default group.
            if (identifier == "core") {
                const auto colon = member.find(':');
                ASSERT_NE(colon, std::string::npos) << member;
                const auto& other = catalogue().services.at(member.substr(0, colon));
                EXPECT_EQ(other.default_group->identifier, member.substr(colon + 1));
            } else {
                // Every other member must name an allow entry of the same service.
                ASSERT_TRUE(service.entries.contains(member)) << member;
                EXPECT_FALSE(service.entries.at(member).allowed_operations.empty()) << member;
            }
        }
    }
    const std::vector<std::string> core_order{
        "path:default",  "event:default",     "window:default", "webview:default", "app:default",
        "image:default", "resources:default", "menu:default",   "tray:default"};
    EXPECT_EQ(catalogue().services.at("core").default_group->members, core_order);
    const std::vector<std::string> autostart_order{"allow-enable", "allow-disable",
                                                   "allow-is-enabled"};
    EXPECT_EQ(catalogue().services.at("autostart").default_group->members, autostart_order);
}

TEST(Catalogue, LookupsByIdentifier) {
    const auto& window = catalogue().services.at("window");
    const auto& deny = window.entries.at("deny-set-visible-on-all-workspaces");
    EXPECT_TRUE(deny.allowed_operations.empty());
    EXPECT_EQ(deny.denied_operations, std::vector<std::string>{"set_visible_on_all_workspaces"});
    EXPECT_TRUE(window.entries.contains("allow-set-visible-on-all-workspaces"));
    EXPECT_FALSE(window.entries.contains("allow-set_visible_on_all_workspaces"));
    EXPECT_FALSE(catalogue().services.contains("plugin"));
}

TEST(Catalogue, DefaultGroupsReachWhatTheyShould) {
    // The core default reaches 92 distinct operations through the default groups of the services
    // it lists, none of them from autostart, log or process.
    const auto core = operations_reached("core", "default");
    EXPECT_EQ(core.size(), 92u);
    for (const auto& key : core) {
        for (const char* outside : {"autostart|", "log|", "process|"})
            EXPECT_FALSE(key.starts_with(outside)) << key;
    }
    const auto window = operations_reached("window", "default");
    EXPECT_TRUE(window.contains("window|internal_toggle_maximize"));
    // The window default reaches only the internal maximise toggle, never the window-changing
    // operations listed here.
    for (const char* change : {"toggle_maximize", "maximize", "show", "hide", "set_position",
                               "set_size", "minimize", "close", "destroy", "start_dragging"})
        EXPECT_FALSE(window.contains(std::string("window|") + change)) << change;
    EXPECT_EQ(operations_reached("process", "default"), std::set<std::string>{"process|open"});
    EXPECT_EQ(operations_reached("tray", "default").size(), 12u);
    EXPECT_TRUE(operations_reached("tray", "default").contains("tray|new"));
    EXPECT_TRUE(operations_reached("tray", "default").contains("tray|remove_by_id"));
    EXPECT_EQ(operations_reached("webview", "default"),
              (std::set<std::string>{"webview|list", "webview|position", "webview|size",
                                     "webview|internal_toggle_devtools"}));
    // A deny entry allows nothing, so it reaches no operation.
    EXPECT_TRUE(operations_reached("window", "deny-close").empty());
    EXPECT_TRUE(operations_reached("nowhere", "default").empty());
}

} // namespace
