// The registry kept in files: a hive is a folder, a key a sub-folder, a value a file holding its
// type (4 bytes, little-endian) then its data. The machine-wide hive lives in a system folder
// that only the administrator may write; the user's hive under the user's configuration folder.
#pragma once

#include "platform/core/registry/registry.hpp"

#include <filesystem>

namespace desk::registry {

class FileRegistry : public Registry {
  public:
    FileRegistry(std::filesystem::path machine_root, std::filesystem::path user_root);

    // The hives' usual places, each movable by an environment variable:
    // DESK_REGISTRY_MACHINE (default /var/lib/desk/registry/machine) and
    // DESK_REGISTRY_USER (default $XDG_CONFIG_HOME or ~/.config, then desk/registry).
    static FileRegistry from_environment();

    Result<std::unique_ptr<Key>> open_key(Hive hive, std::string_view path, Access access,
                                          Disposition disposition) override;

    const std::filesystem::path& root(Hive hive) const;

  private:
    std::filesystem::path machine_root_;
    std::filesystem::path user_root_;
};

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config.
std::filesystem::path xdg_config_home();

} // namespace desk::registry
