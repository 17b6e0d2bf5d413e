/*
 * Builds the path of a sibling program from the host's path without touching the file system. The
 * only failure is a host path with no usable directory.
 */
#include "platform/core/process/locate.hpp"

namespace desk {

std::expected<std::filesystem::path, std::string>
locate_beside(const std::filesystem::path& host_executable, std::string_view bare_name,
              std::string_view suffix) {
    std::filesystem::path directory = host_executable.parent_path();
    // A root directory is its own parent: it holds no executable.
    if (directory.empty() || directory == host_executable)
        return std::unexpected(std::string(no_parent_error));
    if (directory.filename() == "deps" && directory.has_relative_path())
        directory = directory.parent_path();

    std::string file_name(bare_name);
    // With suffix ".exe", "tool" becomes "tool.exe", "tool.exe" stays as it is, and "tool.v2"
    // becomes "tool.v2.exe".
    if (!suffix.empty()) {
        const auto extension = std::filesystem::path(file_name).extension().string();
        if (extension != suffix)
            file_name += suffix;
    }
    return directory / file_name;
}

} // namespace desk
