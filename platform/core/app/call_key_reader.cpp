#include "platform/core/app/call_key_reader.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace desk {

namespace {

// Reads a message only as far as its call key, building no values: the top-level members'
// names, the first "key" member's text and where the head names its bytes, up to the first thing
// that cannot be read (broken JSON, nesting deeper than the depth allowed). The parser stops at
// that depth, so no message is too deep for this reading, and none costs more than the text of
// its head.
class KeyReader {
  public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    // The first top-level "key" member's text ("" when it is not a text): any later one is not
    // the call's key but a member given twice.
    std::optional<std::string> key;
    // The "at" text of the top-level "bytes" member, when that member comes before "args".
    std::optional<std::string> bytes_at;
    // The top-level member being read when the reading stopped.
    std::string member;
    bool member_twice = false;
    bool member_after_args = false;

    bool on_document_begin(boost::system::error_code&) { return true; }
    bool on_document_end(boost::system::error_code&) { return true; }
    bool on_object_begin(boost::system::error_code&) { return open(); }
    bool on_object_end(std::size_t, boost::system::error_code&) { return close(); }
    bool on_array_begin(boost::system::error_code&) { return open(); }
    bool on_array_end(std::size_t, boost::system::error_code&) { return close(); }
    bool on_key_part(boost::json::string_view part, std::size_t, boost::system::error_code&) {
        if (depth_ == 1 || in_bytes())
            text_.append(part.data(), part.size());
        return true;
    }
    bool on_key(boost::json::string_view part, std::size_t n, boost::system::error_code& error) {
        on_key_part(part, n, error);
        if (depth_ == 1)
            name_member(std::exchange(text_, {}));
        else if (in_bytes())
            inner_ = std::exchange(text_, {});
        return true;
    }
    bool on_string_part(boost::json::string_view part, std::size_t, boost::system::error_code&) {
        if (in_key_member() || in_bytes_at())
            text_.append(part.data(), part.size());
        return true;
    }
    bool on_string(boost::json::string_view part, std::size_t n, boost::system::error_code& error) {
        on_string_part(part, n, error);
        if (in_key_member())
            found(std::exchange(text_, {}));
        else if (in_bytes_at() && !bytes_at)
            bytes_at = std::exchange(text_, {});
        return true;
    }
    bool on_number_part(boost::json::string_view, boost::system::error_code&) { return true; }
    bool on_int64(std::int64_t, boost::json::string_view, boost::system::error_code&) {
        return scalar();
    }
    bool on_uint64(std::uint64_t, boost::json::string_view, boost::system::error_code&) {
        return scalar();
    }
    bool on_double(double, boost::json::string_view, boost::system::error_code&) {
        return scalar();
    }
    bool on_bool(bool, boost::system::error_code&) { return scalar(); }
    bool on_null(boost::system::error_code&) { return scalar(); }
    bool on_comment_part(boost::json::string_view, boost::system::error_code&) { return true; }
    bool on_comment(boost::json::string_view, boost::system::error_code&) { return true; }

  private:
    bool in_key_member() const { return depth_ == 1 && member == "key"; }
    // Inside the head's "bytes" object, at its own level.
    bool in_bytes() const { return depth_ == 2 && member == "bytes" && !args_seen_; }
    bool in_bytes_at() const { return in_bytes() && inner_ == "at"; }
    void name_member(std::string name) {
        member_after_args = member_after_args || args_seen_;
        member_twice = member_twice || !names_.insert(name).second;
        args_seen_ = args_seen_ || name == "args";
        inner_.clear();
        member = std::move(name);
    }
    void found(std::string text) {
        if (!key)
            key = std::move(text);
    }
    bool scalar() {
        if (in_key_member())
            found({});
        return true;
    }
    bool open() {
        if (in_key_member())
            found({});
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    std::size_t depth_ = 0;
    std::string text_;
    std::string inner_; // the member being read inside the head's "bytes"
    std::set<std::string> names_;
    bool args_seen_ = false;
};

} // namespace

KeyReading read_call_key(std::string_view payload, std::size_t max_depth) {
    boost::json::parse_options options;
    options.max_depth = max_depth;
    boost::json::basic_parser<KeyReader> parser(options);
    boost::system::error_code error;
    const std::size_t read = parser.write_some(false, payload.data(), payload.size(), error);

    KeyReading result;
    KeyReader& reader = parser.handler();
    if (reader.key)
        result.received_key = std::move(*reader.key);
    if (reader.bytes_at)
        result.bytes_at = std::move(*reader.bytes_at);
    result.member_twice = reader.member_twice;
    if (error == boost::json::error::too_deep) {
        result.reading = Reading::too_deep;
        result.deep_in_args = reader.member == "args";
    } else if (error || read != payload.size() || !parser.done()) {
        result.reading = Reading::broken;
    }
    // The arguments' text goes last, after the head: whatever stops the reading once it has
    // begun, or any member after it, came with that text.
    result.args_not_one_value =
        reader.member_after_args || (result.reading != Reading::whole && reader.member == "args");
    return result;
}

} // namespace desk
