#include "platform/core/files/file_key.hpp"

namespace desk {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The prefix a Windows path begins with, spelled with "/" separators: "C:" for a drive,
// "//..." up to the next separator for a network or device path; empty for none. A network
// path's share name stays among the components, which is enough to keep such keys apart from
// every key of a relative path.
std::string_view windows_prefix(std::string_view path, std::string& spelled) {
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
        spelled.assign(path.substr(0, 2));
        return path.substr(0, 2);
    }
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        std::size_t end = 2;
        while (end < path.size() && !is_separator(path[end]))
            ++end;
        spelled = "//";
        spelled.append(path.substr(2, end - 2));
        return path.substr(0, end);
    }
    return {};
}

} // namespace

FileKey FileKey::from_path(std::string_view path) {
    std::string key;
    const std::string_view prefix = windows_prefix(path, key);
    path.remove_prefix(prefix.size());
    key.reserve(key.size() + path.size() + 1);

    // Every path is anchored at the root, whether or not it began with a separator.
    key.push_back('/');
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end]))
            ++end;
        const std::string_view component = path.substr(start, end - start);
        if (!component.empty() && component != ".") {
            key.append(component);
            key.push_back('/');
        }
        start = end + 1;
    }
    // The separator after the last component goes; the bare root keeps its own.
    if (key != "/")
        key.pop_back();
    return FileKey(std::move(key));
}

} // namespace desk
