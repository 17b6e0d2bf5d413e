// Reading a page call's argument record: missing or mistyped fields give an error text that
// names the field, which the page receives as the rejection.
#pragma once

#include "platform/core/app/command.hpp"

#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <limits>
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
// Bytes: a block the page sent as bytes (its marker {"$bytes": n}, see CommandCall), whose bytes
// are taken over, or a list of byte values (0 to 255).
std::expected<std::vector<std::uint8_t>, std::string>
bytes(const boost::json::value& args, std::string_view name, const std::vector<ByteBlock>& blocks);
// How many bytes the field holds in either form, found without copying them; nothing when it
// holds no bytes.
std::optional<std::size_t> byte_count(const boost::json::value& args, std::string_view name,
                                      const std::vector<ByteBlock>& blocks);
// A value standing for a block of bytes, when it is a marker that names one of `blocks`.
ByteBlock block_of(const boost::json::value& value, const std::vector<ByteBlock>& blocks);
std::optional<bool> optional_flag(const boost::json::value& args, std::string_view name);

// A whole number that `T` holds exactly, or nothing: a fraction, a value out of T's range or
// anything but a number is never rounded or cast into one.
template <class T> std::optional<T> whole_value(const boost::json::value& value) {
    boost::system::error_code error;
    const T number = value.to_number<T>(error);
    if (error)
        return std::nullopt;
    return number;
}

std::string not_whole(std::string_view name, std::string_view kind);

// The field as a whole number of `T`; `kind` names what the page was to send.
template <class T>
std::expected<T, std::string> whole(const boost::json::value& args, std::string_view name,
                                    std::string_view kind = "a whole number") {
    if (const auto* value = field(args, name))
        if (auto number = whole_value<T>(*value))
            return *number;
    return std::unexpected(not_whole(name, kind));
}

// The field as a number, fractions kept, that lies within `T`'s range: a value that a cast to `T`
// could not hold is refused, never cast.
template <class T>
std::expected<double, std::string> number_within(const boost::json::value& args,
                                                 std::string_view name, std::string_view kind) {
    if (const auto* value = field(args, name); value && value->is_number()) {
        const double number = value->to_number<double>();
        if (number >= static_cast<double>(std::numeric_limits<T>::min()) &&
            number <= static_cast<double>(std::numeric_limits<T>::max()))
            return number;
    }
    return std::unexpected(not_whole(name, kind));
}

// The same for a field the page may leave out (or send as null): nothing when it is absent, an
// error when it is there and not such a number.
template <class T>
std::expected<std::optional<T>, std::string> optional_whole(const boost::json::value& args,
                                                            std::string_view name) {
    if (const auto* value = field(args, name); !value || value->is_null())
        return std::optional<T>();
    return whole<T>(args, name);
}

// A callback the page registered, by its id.
inline std::expected<std::optional<std::int64_t>, std::string>
optional_handler(const boost::json::value& args) {
    return optional_whole<std::int64_t>(args, "handler");
}

} // namespace desk::args
