// The registry as a Linux desktop session honours it: the "Run" key of each hive and its
// approval list are desktop entries in that hive's XDG autostart folder, which the session
// starts at log-on; every other key is kept by the file-backed registry.
//
// The user's hive is $XDG_CONFIG_HOME/autostart (default ~/.config/autostart), the machine-wide
// hive the first folder of $XDG_CONFIG_DIRS followed by /autostart (default /etc/xdg/autostart).
//
// A "Run" value named N is the entry <N encoded>.desktop: Type=Application, Name=N, Exec the
// value's command, and the value's own type and bytes kept beside in X-Desk-Registry-Type and
// X-Desk-Registry-Data so that they read back exactly. Its approval value lives in the same entry
// (X-Desk-StartupApproved), and the entry's Hidden and X-GNOME-Autostart-enabled keys always say
// what the approval says, so the session skips exactly the entries the approval list switches
// off. An approval without a "Run" value (it outlives the value's removal) waits in a hidden
// file beside, so it does not hide the machine-wide entry of that name, unless it switches the
// entry off: then the user's folder keeps an entry with Hidden=true, which hides the
// machine-wide one from the session exactly as the approval hides it from a reader.
//
// Exec names the program by its path where every common launcher reads that path alike, else
// by a link beside the entry (see launchers_agree_on).
//
// The approval list "exists" wherever the autostart folder exists: a session honours the
// switch of every entry in every autostart folder.
#pragma once

#include "platform/linux/registry/file_registry.hpp"

#include <filesystem>

namespace desk::registry {

class AutostartRegistry : public Registry {
  public:
    AutostartRegistry(FileRegistry other_keys, std::filesystem::path machine_autostart,
                      UserFolder user_autostart);

    // The folders from the XDG variables, the other keys from FileRegistry::from_environment.
    static AutostartRegistry from_environment();

    Result<std::unique_ptr<Key>> open_key(Hive hive, std::string_view path, Access access,
                                          Disposition disposition) override;

    // The hive's folder, or PATH_NOT_FOUND when the user's cannot be resolved.
    Result<std::filesystem::path> autostart_folder(Hive hive) const;

  private:
    FileRegistry other_keys_;
    std::filesystem::path machine_autostart_;
    UserFolder user_autostart_;
};

// The desktop entry's file name for a "Run" value: letters, digits, '-' and '.' as they are,
// any other byte (a leading '.' too) as '_' and two hex digits, then ".desktop".
std::string autostart_file_name(std::string_view value_name);

} // namespace desk::registry
