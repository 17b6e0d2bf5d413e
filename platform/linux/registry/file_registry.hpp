// The registry kept in files: a hive is a folder, a key a sub-folder, a value a file holding its
// type (4 bytes, little-endian) then its data. The machine-wide hive lives in a system folder
// that only the administrator may write; the user's hive under the user's configuration folder.
#pragma once

#include "platform/core/registry/registry.hpp"

#include <filesystem>

namespace desk::registry {

// A folder of the user's, or why it cannot be told (no usable $HOME): a hive kept there then
// answers every call with PATH_NOT_FOUND instead of landing somewhere no one looks.
using UserFolder = std::expected<std::filesystem::path, std::string>;

// ERROR_PATH_NOT_FOUND: the user's hive has no folder.
inline constexpr Error PATH_NOT_FOUND{win32_error(3)};

class FileRegistry : public Registry {
  public:
    FileRegistry(std::filesystem::path machine_root, UserFolder user_root);

    // The hives' usual places, each movable by an environment variable:
    // DESK_REGISTRY_MACHINE (default /var/lib/desk/registry/machine) and
    // DESK_REGISTRY_USER (default the user's configuration folder, then desk/registry).
    static FileRegistry from_environment();

    Result<std::unique_ptr<Key>> open_key(Hive hive, std::string_view path, Access access,
                                          Disposition disposition) override;

    // The hive's folder, or PATH_NOT_FOUND when the user's cannot be resolved.
    Result<std::filesystem::path> root(Hive hive) const;

  private:
    std::filesystem::path machine_root_;
    UserFolder user_root_;
};

// The user's configuration folder resolved as everything else per user is, with `sub` joined.
UserFolder user_config_folder(const std::filesystem::path& sub);

} // namespace desk::registry
