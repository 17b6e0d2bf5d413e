/*
 * Reads typed fields from a page call's JSON argument record, each reader going through `field` so
 * that a record that is not an object acts like one lacking the field. Required readers return the
 * value or a text from `missing` that names the field and the expected kind. Optional readers
 * return nothing instead. Bytes come either as a JSON array of numbers or as a one-key marker
 * object whose index picks one of the call's byte blocks, which `block_of` resolves.
 */
#include "platform/core/app/services/json_args.hpp"

namespace desk::args {

namespace {
// Absent and mistyped fields get the same text, e.g. ("rid", "a resource id") gives "invalid args
// `rid`: expected a resource id".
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
    // Only a JSON string counts: {"message": 5} is an error, never converted to "5".
    if (const auto* value = field(args, name); value && value->is_string())
        return std::string(value->as_string());
    return std::unexpected(missing(name, "a string"));
}

std::optional<std::string> optional_text(const boost::json::value& args, std::string_view name) {
    // A field that is present but not a string gives nothing, just as an absent one does.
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

namespace desk::args {

std::expected<std::uint32_t, std::string> rid(const boost::json::value& args,
                                              std::string_view name) {
    const auto* value = field(args, name);
    if (value) {
        boost::system::error_code error;
        // The conversion fails for non-numbers and for values that uint32 cannot hold, such as -1
        // or 4294967296. Zero passes the conversion but is refused just below, since an id must be
        // positive.
        auto number = value->to_number<std::uint32_t>(error);
        if (!error && number > 0)
            return number;
    }
    return std::unexpected(missing(name, "a resource id"));
}

ByteBlock block_of(const boost::json::value& value, const std::vector<ByteBlock>& blocks) {
    // Any extra key disqualifies the marker: {"$bytes": 0, "x": 1} names no block.
    if (!value.is_object() || value.as_object().size() != 1)
        return nullptr;
    const auto* index = value.as_object().if_contains(BYTES_MARKER);
    const auto n = index ? whole_value<std::size_t>(*index) : std::nullopt;
    // The index must be whole and in range: with two blocks, an index of 2 gives null.
    return n && *n < blocks.size() ? blocks[*n] : nullptr;
}

std::optional<std::size_t> byte_count(const boost::json::value& args, std::string_view name,
                                      const std::vector<ByteBlock>& blocks) {
    const auto* value = field(args, name);
    if (!value)
        return std::nullopt;
    // Counts elements without checking them, so [1, 300] counts 2 even though `bytes` rejects it.
    if (value->is_array())
        return value->as_array().size();
    if (auto block = block_of(*value, blocks))
        return block->size();
    return std::nullopt;
}

std::expected<std::vector<std::uint8_t>, std::string>
bytes(const boost::json::value& args, std::string_view name, const std::vector<ByteBlock>& blocks) {
    const auto* value = field(args, name);
    // The marker form is tried first, and its bytes are moved out rather than copied.
    if (value)
        if (auto block = block_of(*value, blocks))
            return std::move(*block);
    // A marker naming no block falls through to here and, not being an array, is rejected.
    if (!value || !value->is_array())
        return std::unexpected(missing(name, "bytes"));
    std::vector<std::uint8_t> out;
    out.reserve(value->as_array().size());
    for (const auto& item : value->as_array()) {
        boost::system::error_code error;
        // Each element must be a whole number from 0 to 255. One bad element, such as 256 or 1.5,
        // rejects the whole field with no partial result.
        auto byte = item.to_number<std::uint8_t>(error);
        if (error)
            return std::unexpected(missing(name, "bytes"));
        out.push_back(byte);
    }
    return out;
}

// Exposes `missing` so the header's templates produce the same error text.
std::string not_whole(std::string_view name, std::string_view kind) {
    return missing(name, kind);
}

std::optional<bool> optional_flag(const boost::json::value& args, std::string_view name) {
    // Only JSON booleans count; 0, 1 or "true" give nothing.
    if (const auto* value = field(args, name); value && value->is_bool())
        return value->as_bool();
    return std::nullopt;
}

} // namespace desk::args
