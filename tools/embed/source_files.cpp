/*
 * Loads a build output folder into memory. read_tree walks the folder recursively, following
 * directory links, and reads each regular file whole through read_file. Each file is keyed by its
 * slash-separated path under the folder. The first unreadable file or listing error ends the walk
 * with a message.
 */
#include "tools/embed/source_files.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace desk::embed {

namespace fs = std::filesystem;

std::expected<std::vector<std::uint8_t>, std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected("cannot open " + path.string());
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad())
        return std::unexpected("cannot read " + path.string());
    // An empty file gives an empty vector, not an error.
    return bytes;
}

std::expected<std::vector<SourceFile>, std::string> read_tree(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        return std::unexpected(root.string() + " is not a folder");

    std::vector<SourceFile> files;
    // Listing errors land in ec instead of throwing; the loop stops at the first one and the check
    // after it reports the error.
    fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        auto bytes = read_file(it->path());
        if (!bytes)
            return std::unexpected(bytes.error());
        files.push_back(
            {"/" + it->path().lexically_relative(root).generic_string(), std::move(*bytes)});
    }
    if (ec)
        return std::unexpected("cannot list " + root.string() + ": " + ec.message());

    // Sorting makes the result independent of the order the directory listing returns.
    std::ranges::sort(files, {}, &SourceFile::key);
    return files;
}

} // namespace desk::embed
