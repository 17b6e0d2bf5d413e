// Opening the folders and reading and replacing the small files the registry keeps, whatever stands
// at their path.
#pragma once

#include "platform/core/registry/registry.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace desk::registry {

// No value of ours comes near this; anything larger is not one of ours.
inline constexpr std::size_t MAX_STORED_FILE = 1 << 20;

// The contents of the regular file at `path`, read without ever blocking and without reading
// more than `limit` bytes. A missing file is NOT_FOUND; a directory, a device, a FIFO or a
// socket there, or a file larger than `limit`, is CORRUPT.
Result<std::string> read_stored_file(const std::filesystem::path& path,
                                     std::size_t limit = MAX_STORED_FILE);

// Replaces the file at `path` in one step (a temporary file beside it, flushed, then renamed
// over it), so a reader sees the old contents or the new.
Result<void> replace_stored_file(const std::filesystem::path& path, std::string_view contents);

// A key's folder opened as the registry opens a key: created with its parents when missing and
// asked for, NOT_FOUND when something else stands there, ACCESS_DENIED when `access` asks for
// more than the caller may do in it.
Result<void> open_folder(const std::filesystem::path& dir, Access access, Disposition disposition);

// The failure code for a file-system error number.
Error error_from_errno(int error_number);

} // namespace desk::registry
