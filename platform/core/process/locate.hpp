// Where a program shipped beside the host lies, given the host's own executable path.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace desk {

// The file-name suffix of executables on the platform this is built for.
#ifdef _WIN32
inline constexpr std::string_view executable_suffix = ".exe";
#else
inline constexpr std::string_view executable_suffix = "";
#endif

inline constexpr std::string_view no_parent_error = "current executable path has no parent";

// The program named `bare_name` in the host's directory: `host_executable`'s directory, or
// that directory's parent when the directory is named "deps" (the host then runs from a
// dependency folder of the installation). `suffix` is appended unless the name's extension is
// already the suffix's. Does not look whether the file exists.
std::expected<std::filesystem::path, std::string>
locate_beside(const std::filesystem::path& host_executable, std::string_view bare_name,
              std::string_view suffix = executable_suffix);

} // namespace desk
