#include "platform/core/app/services/json_args.hpp"

namespace desk::args {

namespace {
std::string missing(std::string_view name, std::string_view kind) {
    return "invalid args `" + std::string(name) + "`: expected " + std::string(kind);
}
} // namespace

const boost::json::value* field(const boost::json::value& args, std::string_view name) {
    if (!args.is_object())
        return nullptr;
    return args.as_object().if_contains(name);
}

std::expected<std::string, std::string> text(const boost::json::value& args,
                                             std::string_view name) {
    if (const auto* value = field(args, name); value && value->is_string())
        return std::string(value->as_string());
    return std::unexpected(missing(name, "a string"));
}

std::optional<std::string> optional_text(const boost::json::value& args, std::string_view name) {
    if (const auto* value = field(args, name); value && value->is_string())
        return std::string(value->as_string());
    return std::nullopt;
}

std::expected<double, std::string> number(const boost::json::value& args, std::string_view name) {
    if (const auto* value = field(args, name); value && value->is_number())
        return value->to_number<double>();
    return std::unexpected(missing(name, "a number"));
}

} // namespace desk::args
