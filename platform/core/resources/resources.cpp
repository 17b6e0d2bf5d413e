#include "platform/core/resources/resources.hpp"

// Weak: an executable linked without a resource object sees a null address here.
extern "C" const desk::resources::ResourceTable desk_executable_resources __attribute__((weak));

namespace desk::resources {

const ResourceTable* executable_resources() noexcept {
    return &desk_executable_resources;
}

const IconGroup* find_icon_group(std::uint16_t id) noexcept {
    const ResourceTable* table = executable_resources();
    if (table == nullptr)
        return nullptr;
    for (const IconGroup& group : table->icon_groups)
        if (group.id == id)
            return &group;
    return nullptr;
}

} // namespace desk::resources
