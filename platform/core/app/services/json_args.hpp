// Reading a page call's argument record: missing or mistyped fields give an error text that
// names the field, which the page receives as the rejection.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desk::args {

// The field, or nothing when the record lacks it (or is not a record).
const boost::json::value* field(const boost::json::value& args, std::string_view name);

std::expected<std::string, std::string> text(const boost::json::value& args, std::string_view name);
std::optional<std::string> optional_text(const boost::json::value& args, std::string_view name);
std::expected<double, std::string> number(const boost::json::value& args, std::string_view name);

} // namespace desk::args

namespace desk::args {

// A resource id: a positive whole number.
std::expected<std::uint32_t, std::string> rid(const boost::json::value& args,
                                              std::string_view name);
// A list of byte values (0 to 255).
std::expected<std::vector<std::uint8_t>, std::string> bytes(const boost::json::value& args,
                                                            std::string_view name);
std::optional<bool> optional_flag(const boost::json::value& args, std::string_view name);

} // namespace desk::args
