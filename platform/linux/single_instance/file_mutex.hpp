// A named mutex as a file under an exclusive flock: the open file description holds the lock,
// the kernel drops it when the process ends however it ends, and no child inherits it.
#pragma once

#include "platform/core/single_instance/instance_system.hpp"

#include <filesystem>

namespace desk::single_instance {

// Opens (creating it if needed) the file at `path` and tries to lock it without waiting.
// Created: this process holds it. AlreadyExists: another open description holds it; the file
// stays open all the same. Failed: the file could not be opened or locked. A file that exists
// but can no longer be written (its file system turned read-only) is locked all the same, so
// that an instance holding it is still met there.
Claim claim_file_mutex(const std::filesystem::path& path);

// Whether another open description holds the file at `path` locked; makes nothing.
bool file_mutex_is_held(const std::filesystem::path& path);

} // namespace desk::single_instance
