// Who the application is: name, version, authors, description and package name.
#pragma once

#include "platform/core/context/semver.hpp"

#include <string>
#include <string_view>

namespace desk {

struct PackageIdentity {
    std::string name;
    SemVer version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

} // namespace desk
