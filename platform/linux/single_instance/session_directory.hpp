// Where the named objects of one log-on session live: the guard file and the receiver's socket.
#pragma once

#include "platform/core/app/paths.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace desk::single_instance {

// $XDG_RUNTIME_DIR when it names a directory that this user owns and nobody else may enter.
// Otherwise a directory of the user's own, made private on demand: "desk-session-<host>" in
// $XDG_CACHE_HOME (~/.cache by default). The host name keeps two machines that share a home
// folder from seeing each other's instance. Never a shared directory such as /tmp, where
// another user could take the names first.
std::expected<std::filesystem::path, std::string>
session_directory(const Paths::Environment& environment = {});

} // namespace desk::single_instance
