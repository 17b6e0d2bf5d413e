/*
 * Looks up resources in the table that the generated object defines, reaching it through a weak
 * symbol so that an executable without that object still links.
 */
#include "platform/core/resources/resources.hpp"

// Weak: an executable linked without a resource object sees a null address here.
extern "C" const desk::resources::ResourceTable desk_executable_resources __attribute__((weak));

namespace desk::resources {

const ResourceTable* executable_resources() noexcept {
    return &desk_executable_resources;
}

namespace {

// A linear scan that returns the first entry with the id, so an earlier duplicate wins. kind
// selects which of the table's spans is searched.
template <class Resource>
const Resource* find_by_id(std::span<const Resource> ResourceTable::*kind, std::uint16_t id) {
    const ResourceTable* table = executable_resources();
    if (table == nullptr)
        return nullptr;
    for (const Resource& resource : table->*kind)
        if (resource.id == id)
            return &resource;
    return nullptr;
}

} // namespace

const IconGroup* find_icon_group(std::uint16_t id) noexcept {
    return find_by_id(&ResourceTable::icon_groups, id);
}

const VersionResource* find_version(std::uint16_t id) noexcept {
    return find_by_id(&ResourceTable::versions, id);
}

} // namespace desk::resources
