// Reading a page call's argument record: missing or mistyped fields give an error text that
// names the field, which the page receives as the rejection.
#pragma once

#include <boost/json/value.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace desk::args {

// The field, or nothing when the record lacks it (or is not a record).
const boost::json::value* field(const boost::json::value& args, std::string_view name);

std::expected<std::string, std::string> text(const boost::json::value& args, std::string_view name);
std::optional<std::string> optional_text(const boost::json::value& args, std::string_view name);
std::expected<double, std::string> number(const boost::json::value& args, std::string_view name);

} // namespace desk::args
