// Where the named objects of one log-on session live: the guard file and the receiver's socket.
#pragma once

#include "platform/core/app/paths.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace desk::single_instance {

// The longest session key kept as it is in a folder name; a longer one is hashed, so that the
// socket's path stays within what a socket address holds.
inline constexpr std::size_t MAX_SESSION_KEY = 24;

// The user's folder is $XDG_RUNTIME_DIR when it names a directory that this user owns and
// nobody else may enter. Otherwise it is a directory of the user's own, made private on demand:
// "desk-session-<host>" in $XDG_CACHE_HOME (~/.cache by default). The host name keeps two
// machines that share a home folder from seeing each other's instance. Never a shared
// directory such as /tmp, where another user could take the names first.
//
// When the session has a name ($XDG_SESSION_ID), its objects live in a private folder of its
// own inside the user's folder (see session_folder_name), so that each log-on session of one
// user runs an instance of its own; without one, in the user's folder itself.
std::expected<std::filesystem::path, std::string>
session_directory(const Paths::Environment& environment = {});

// The folder name for a session: "desk-session-" and the session's name with every byte but
// ASCII letters, digits, "-" and "_" written as "%XX". Distinct names give distinct folders,
// and no name can leave the user's folder or name it ("/", ".", ".."). A name whose key would
// pass MAX_SESSION_KEY is replaced by "~" and a 64-bit hash of it.
std::string session_folder_name(std::string_view session_id);

} // namespace desk::single_instance
