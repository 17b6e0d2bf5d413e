// The executable's own resources: what Windows keeps in the .rsrc section of a program.
// On other systems the build links a resource table object into the executable; a program
// built without one simply has no resources, as an executable without a .rsrc section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace desk::resources {

// The resource identifier of an application's main icon group.
inline constexpr std::uint16_t IDI_APPLICATION = 32512;
// The resource identifier of an executable's version resource.
inline constexpr std::uint16_t VS_VERSION_INFO = 1;

struct IconImage {
    std::uint16_t width;               // pixels
    std::uint16_t height;              // pixels
    std::span<const std::uint8_t> png; // a complete PNG file
};

struct IconGroup {
    std::uint16_t id;
    std::span<const IconImage> images; // in the group's directory order
};

struct VersionResource {
    std::uint16_t id;
    std::span<const std::uint8_t> data; // a VS_VERSIONINFO block
};

struct ResourceTable {
    std::span<const IconGroup> icon_groups;
    std::span<const VersionResource> versions;
};

// The resource table linked into this executable, or nullptr when it has none.
const ResourceTable* executable_resources() noexcept;

// The icon group `id` of this executable, or nullptr.
const IconGroup* find_icon_group(std::uint16_t id) noexcept;

// The version resource `id` of this executable, or nullptr.
const VersionResource* find_version(std::uint16_t id) noexcept;

} // namespace desk::resources

// Defined by the resource object that the executable links (generated at build time).
extern "C" const desk::resources::ResourceTable desk_executable_resources;
