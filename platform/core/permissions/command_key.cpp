#include "platform/core/permissions/command_key.hpp"

namespace desk {

std::string make_command_key(std::string_view service, std::string_view operation) {
    std::string key;
    key.reserve(command_marker.size() + service.size() + 1 + operation.size());
    key.append(command_marker).append(service).push_back(command_separator);
    key.append(operation);
    return key;
}

std::optional<SplitCommandKey> split_command_key(std::string_view key) {
    if (!key.starts_with(command_marker))
        return std::nullopt;
    const std::string_view rest = key.substr(command_marker.size());
    const std::size_t separator = rest.find(command_separator);
    if (separator == std::string_view::npos)
        return SplitCommandKey{rest, {}};
    const std::string_view after = rest.substr(separator + 1);
    return SplitCommandKey{rest.substr(0, separator),
                           after.substr(0, after.find(command_separator))};
}

} // namespace desk
