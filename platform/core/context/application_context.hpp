// Everything the host is built from, made once at start-up and read-only afterwards.
#pragma once

#include "platform/core/context/host_configuration.hpp"
#include "platform/core/context/image.hpp"
#include "platform/core/context/package_identity.hpp"
#include "platform/core/files/embedded_file_table.hpp"
#include "platform/core/permissions/authority.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desk {

struct ApplicationContext {
    HostConfiguration configuration;
    PackageIdentity package_info;
    std::optional<std::vector<std::uint8_t>> icon_file; // an icon file's raw bytes
    std::optional<Image> default_window_icon;
    std::optional<Image> second_image;
    PermissionAuthority authority;
    std::unique_ptr<EmbeddedFileTable> assets; // an owned copy of the table; serves the web view
    std::optional<std::vector<std::string>> global_scripts;
};

} // namespace desk
