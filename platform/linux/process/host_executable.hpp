// The host's own executable: its canonical path, links followed, resolved once per process.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace desk::posix {

const std::expected<std::filesystem::path, std::string>& host_executable();

} // namespace desk::posix
