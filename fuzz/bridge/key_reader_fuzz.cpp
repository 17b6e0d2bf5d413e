// Feeds arbitrary messages to the call key's first reading and holds it to the full parse: it
// calls a message whole only when the parse takes it, and stops short of one the parse takes only
// at a member after the arguments; it is too deep in the arguments only when too deep, and finds
// the key of every well-formed object that holds one.
#include "platform/core/app/call_key_reader.hpp"

#include <boost/json/parse.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::size_t max_depth = 32;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const auto reading = desk::read_call_key(payload, max_depth);

    boost::json::parse_options options;
    options.max_depth = max_depth;
    boost::system::error_code error;
    const auto value = boost::json::parse(payload, error, {}, options);
    const bool whole = reading.reading == desk::Reading::whole;
    require(!whole || !error, "the first reading calls whole a message the parse refuses");
    require(whole || error || reading.args_not_one_value,
            "the first reading stops short of a message the parse takes, with nothing after its "
            "arguments");
    require(reading.deep_in_args ? reading.reading == desk::Reading::too_deep : true,
            "deep in the arguments without being too deep");
    if (error || !value.is_object())
        return 0;
    // A whole object whose one "key" member is a text, before any "args": that text is what was
    // received. Without escapes, a member named "key" is written exactly so, and one such text
    // means one member; a key after the arguments is not read.
    const auto& object = value.as_object();
    const auto* key = object.if_contains("key");
    const std::size_t key_at = payload.find("\"key\"");
    if (key && key->is_string() && payload.find('\\') == std::string_view::npos &&
        key_at == payload.rfind("\"key\"") && key_at < payload.find("\"args\""))
        require(reading.received_key == std::string_view(key->as_string()),
                "the key of a well-formed message was not found");
    return 0;
}
