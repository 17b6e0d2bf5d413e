#include "platform/core/permissions/table.hpp"

namespace desk {

std::optional<std::vector<CommandGrant>> insert_key(GrantMap& map, std::string key,
                                                    std::vector<CommandGrant> grants) {
    auto [at, inserted] = map.try_emplace(std::move(key), std::move(grants));
    if (inserted)
        return std::nullopt;
    std::optional<std::vector<CommandGrant>> previous(std::move(at->second));
    at->second = std::move(grants);
    return previous;
}

} // namespace desk
