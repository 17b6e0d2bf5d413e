#include "platform/core/permissions/secret_name.hpp"

#include "platform/core/permissions/call_key.hpp"

#include <algorithm>
#include <exception>

namespace desk {

namespace {

constexpr std::string_view DIGITS = "0123456789abcdef";

} // namespace

std::expected<std::string, std::string> draw_secret_name() {
    try {
        std::string name;
        name.reserve(SECRET_NAME_LENGTH);
        for (const std::uint8_t bits : random_secret()) {
            name += DIGITS[bits >> 4];
            name += DIGITS[bits & 15];
        }
        return name;
    } catch (const std::exception& fault) {
        return std::unexpected(std::string(fault.what()));
    }
}

bool is_secret_name(std::string_view name) {
    return name.size() == SECRET_NAME_LENGTH &&
           std::ranges::all_of(name, [](char c) { return DIGITS.find(c) != DIGITS.npos; });
}

} // namespace desk
