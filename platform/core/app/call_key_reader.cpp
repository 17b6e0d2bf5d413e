#include "platform/core/app/call_key_reader.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <cstdint>
#include <optional>
#include <utility>

namespace desk {

namespace {

// Reads a message only as far as its call key, building no values: the top-level "key"
// members, up to the first thing that cannot be read (broken JSON, nesting deeper than the
// depth allowed). The parser stops at that depth, so no message is too deep for this reading,
// and none costs more than the text of its key members.
class KeyReader {
  public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    // The first top-level "key" member's text ("" when it is not a text), and the first later
    // one that differs from it: a message with two different keys does not have the right one.
    std::optional<std::string> key;
    std::optional<std::string> other_key;
    // The top-level member being read when the reading stopped.
    std::string member;

    bool on_document_begin(boost::system::error_code&) { return true; }
    bool on_document_end(boost::system::error_code&) { return true; }
    bool on_object_begin(boost::system::error_code&) { return open(); }
    bool on_object_end(std::size_t, boost::system::error_code&) { return close(); }
    bool on_array_begin(boost::system::error_code&) { return open(); }
    bool on_array_end(std::size_t, boost::system::error_code&) { return close(); }
    bool on_key_part(boost::json::string_view part, std::size_t, boost::system::error_code&) {
        if (depth_ == 1)
            text_.append(part.data(), part.size());
        return true;
    }
    bool on_key(boost::json::string_view part, std::size_t n, boost::system::error_code& error) {
        on_key_part(part, n, error);
        if (depth_ == 1)
            member = std::exchange(text_, {});
        return true;
    }
    bool on_string_part(boost::json::string_view part, std::size_t, boost::system::error_code&) {
        if (in_key_member())
            text_.append(part.data(), part.size());
        return true;
    }
    bool on_string(boost::json::string_view part, std::size_t n, boost::system::error_code& error) {
        on_string_part(part, n, error);
        if (in_key_member())
            found(std::exchange(text_, {}));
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
    void found(std::string text) {
        if (!key)
            key = std::move(text);
        else if (!other_key && text != *key)
            other_key = std::move(text);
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
};

} // namespace

KeyReading read_call_key(std::string_view payload, const CallKey& expected, std::size_t max_depth) {
    boost::json::parse_options options;
    options.max_depth = max_depth;
    boost::json::basic_parser<KeyReader> parser(options);
    boost::system::error_code error;
    const std::size_t read = parser.write_some(false, payload.data(), payload.size(), error);

    KeyReading result;
    const KeyReader& reader = parser.handler();
    if (reader.key) {
        // Of two different keys, at least one is wrong: that one is what the page sent.
        result.received_key =
            reader.other_key && expected.matches(*reader.key) ? *reader.other_key : *reader.key;
    }
    if (error == boost::json::error::too_deep) {
        result.reading = Reading::too_deep;
        result.deep_in_args = reader.member == "args";
    } else if (error || read != payload.size() || !parser.done()) {
        result.reading = Reading::broken;
    }
    return result;
}

} // namespace desk
