// Where the named objects of one graphical session live: the guard file and the receiver's
// socket.
#pragma once

#include "platform/core/app/paths.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desk::single_instance {

// The longest session key kept as it is in a folder name; a longer one is hashed, so that
// folder names stay short whatever the display is called.
inline constexpr std::size_t MAX_SESSION_KEY = 24;

// How many names a private folder is looked for under (see session_directory) before giving up.
inline constexpr int PRIVATE_FOLDER_TRIES = 8;

// This machine's name, as the user's fallback folder carries it.
std::string this_host_name();

// What every launch in one graphical session shares, whatever started it (a terminal, the
// menu, the session's service manager): the display it draws on. Launchers differ in the other
// variables they pass on ($XDG_SESSION_ID among them), never in this one.
//
// The X display ($DISPLAY) when there is one, since a Wayland session that runs X programs
// names its X display to every launch as well; otherwise the Wayland display
// ($WAYLAND_DISPLAY). Spellings of one display give one key: the screen number is dropped
// (":0" and ":0.0"), "unix" names the local socket (":0" and "unix:0"), host names are compared
// without case, and a Wayland socket in the runtime folder is known by its name alone
// ("wayland-0" and "$XDG_RUNTIME_DIR/wayland-0"). Nothing when there is no display.
std::optional<std::string> display_key(const Paths::Environment& environment = {});

// Where the user's runtime folder is looked for when $XDG_RUNTIME_DIR is missing: the session's
// "/run/user/<uid>". Tests move the root with $DESK_RUNTIME_ROOT; nothing else sets it.
inline constexpr const char* RUNTIME_ROOT = "/run/user";
inline constexpr const char* RUNTIME_ROOT_VARIABLE = "DESK_RUNTIME_ROOT";

// One place the session's objects may live: a folder of the user's, and the private folders
// inside it that lead to the session's own.
struct SessionPlace {
    // The folder the place starts from, or why there is none.
    std::expected<std::filesystem::path, std::string> base;
    // Made, with its parents, when missing (the cache folder); a runtime folder is used as it
    // is or not at all.
    bool make_base = false;
    // Private folders one inside the other, each found as described under session_places.
    std::vector<std::string> folders;
};

// The places a launch tries, in the order every launch on one display tries them.
//
// First the user's runtime folder: $XDG_RUNTIME_DIR when it names a directory that this user
// owns and nobody else may enter; when the variable is missing or names no such directory
// (su, sudo, a cron job), the session's /run/user/<uid> when it is a directory, not a link,
// this user's own and private (on a desktop the variable names that very folder; one that names
// another private folder is met only by launches that name it too). Then a directory of the
// user's own, made private on demand: "desk-session-<host>" in $XDG_CACHE_HOME (~/.cache by
// default), taken when the runtime folder cannot hold the objects (read-only, out of room).
// The host name keeps two machines that share a home folder from seeing each other's
// instance. Never a shared directory such as /tmp, where another user could take the names
// first.
//
// A launch with a display keeps its objects in a private folder of that display's own inside
// the user's folder (see session_folder_name), so that each graphical session of one user runs
// one instance of its own; without a display, in the user's folder itself.
//
// A folder of the user's that turns out to be a link, not a directory, or another user's is
// never used: the next of up to PRIVATE_FOLDER_TRIES names ("<name>~1", "<name>~2"...) is
// taken instead, the same one for every launch.
std::vector<SessionPlace> session_places(const Paths::Environment& environment = {},
                                         const std::string& host = this_host_name());

enum class Making {
    Make,     // folders that are missing are made
    LookOnly, // nothing is made; a folder that is missing is given all the same, holding nothing
};

// The session's folder of one place.
std::expected<std::filesystem::path, std::string> open_place(const SessionPlace& place,
                                                             Making making);

// The first place whose folder can be made, or why none can.
std::expected<std::filesystem::path, std::string>
session_directory(const Paths::Environment& environment = {},
                  const std::string& host = this_host_name());

// The folder name for a session key: "desk-session-" and the key with every byte but ASCII
// letters, digits, "-" and "_" written as "%XX". Distinct keys give distinct folders, and no
// key can leave the user's folder or name it ("/", ".", ".."). A key whose escaped form would
// pass MAX_SESSION_KEY is replaced by "~" and a 64-bit hash of it.
std::string session_folder_name(std::string_view key);

} // namespace desk::single_instance
