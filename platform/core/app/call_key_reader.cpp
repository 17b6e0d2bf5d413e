#include "platform/core/app/call_key_reader.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace desk {

namespace {

// The top-level members the reader tells apart: those of the head, and the arguments.
enum class Member : unsigned char { none, key, cmd, bytes, args, other };

// A name's member, from at most the longest name it tells apart: a longer one is another member
// whatever its length, so that no name is kept whole.
constexpr std::size_t longest_name = 5;
constexpr std::pair<std::string_view, Member> named_members[] = {
    {"key", Member::key}, {"cmd", Member::cmd}, {"bytes", Member::bytes}, {"args", Member::args}};
Member member_named(std::string_view name, bool cut) {
    for (const auto& [text, member] : named_members)
        if (!cut && name == text)
            return member;
    return Member::other;
}

// A name read in pieces, kept only as far as `most` characters: past that it is only "longer".
class ShortName {
  public:
    void append(std::string_view part, std::size_t most) {
        if (!cut_ && text_.size() + part.size() <= most)
            text_.append(part);
        else
            cut_ = true;
    }
    // What was read, then ready for the next name.
    std::pair<std::string, bool> take() {
        return {std::exchange(text_, {}), std::exchange(cut_, false)};
    }

  private:
    std::string text_;
    bool cut_ = false;
};

// Reads a message only as far as its call key, building no values: which of the head's members
// came, the first "key" member's text and where the head names its bytes, up to the first thing
// that cannot be read (broken JSON, nesting deeper than the depth allowed) or the first member
// after the arguments, which the head never has. The parser stops at that depth, so no message
// is too deep for this reading; and what it keeps is the head's few members whatever the
// message holds, so none costs more than the text of its head.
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
    Member member = Member::none;
    bool member_twice = false;
    bool member_after_args = false;

    bool on_document_begin(boost::system::error_code&) { return true; }
    bool on_document_end(boost::system::error_code&) { return true; }
    bool on_object_begin(boost::system::error_code&) { return open(); }
    bool on_object_end(std::size_t, boost::system::error_code&) { return close(); }
    bool on_array_begin(boost::system::error_code&) { return open(); }
    bool on_array_end(std::size_t, boost::system::error_code&) { return close(); }
    bool on_key_part(boost::json::string_view part, std::size_t, boost::system::error_code& error) {
        if (depth_ == 1 && seen(Member::args)) {
            // The arguments' text went on past its one value: nothing after it is read.
            member_after_args = true;
            error = boost::json::error::extra_data;
            return false;
        }
        if (depth_ == 1)
            name_.append({part.data(), part.size()}, longest_name);
        else if (in_bytes())
            name_.append({part.data(), part.size()}, at_name.size());
        return true;
    }
    bool on_key(boost::json::string_view part, std::size_t n, boost::system::error_code& error) {
        if (!on_key_part(part, n, error))
            return false;
        if (depth_ == 1) {
            auto [name, cut] = name_.take();
            name_member(member_named(name, cut));
        } else if (in_bytes()) {
            auto [name, cut] = name_.take();
            in_at_ = !cut && name == at_name;
        }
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
    static constexpr std::string_view at_name = "at";

    bool seen(Member which) const { return seen_ & bit(which); }
    static unsigned bit(Member which) { return 1u << static_cast<unsigned>(which); }
    bool in_key_member() const { return depth_ == 1 && member == Member::key; }
    // Inside the head's "bytes" object, at its own level.
    bool in_bytes() const { return depth_ == 2 && member == Member::bytes && !seen(Member::args); }
    bool in_bytes_at() const { return in_bytes() && in_at_; }
    void name_member(Member named) {
        // Only the head's members matter twice: any other is read past and never used.
        member_twice = member_twice || (named != Member::other && seen(named));
        seen_ |= bit(named);
        in_at_ = false;
        member = named;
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
    ShortName name_; // the member name being read, at the top level or inside the head's "bytes"
    bool in_at_ = false; // reading the "at" member inside the head's "bytes"
    unsigned seen_ = 0;  // the members met so far, one bit each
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
        result.deep_in_args = reader.member == Member::args;
    } else if (error || read != payload.size() || !parser.done()) {
        result.reading = Reading::broken;
    }
    // The arguments' text goes last, after the head: whatever stops the reading once it has
    // begun, or any member after it, came with that text.
    result.args_not_one_value = reader.member_after_args ||
                                (result.reading != Reading::whole && reader.member == Member::args);
    return result;
}

} // namespace desk
