// A call of a host operation from a page, as the service that handles it receives it, and the
// answer it gives back.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace desk {

// Bytes (pixels, encoded pictures) travel between the page and the host as bytes, beside the
// JSON of a call or of its answer, never as one JSON number each: where that JSON holds the
// object {"$bytes": n}, the n-th block stands. A block the page sent is the call's own: an
// operation may take its bytes over.
using ByteBlock = std::shared_ptr<std::vector<std::uint8_t>>;
// A block the host answers with may be shared with what it keeps (an image's pixels): it is not
// copied for the page, and it can only be read, so that no reader changes or empties what is kept
// (moving from it copies).
using AnswerBlock = std::shared_ptr<const std::vector<std::uint8_t>>;
inline constexpr std::string_view BYTES_MARKER = "$bytes";

struct CommandCall {
    std::string operation;     // the operation's name alone, without its service
    boost::json::value args;   // the page's argument record (null when it sent none)
    std::string window_label;  // as the web view reports it
    std::string webview_label; // as the web view reports it
    // The blocks of bytes the page sent beside `args`; an operation may take a block's bytes
    // over (args::bytes), leaving it empty.
    std::vector<ByteBlock> bytes;
};

// An operation's value: JSON, with the blocks of bytes that its markers name.
struct CommandValue {
    CommandValue() = default; // null
    template <class T>
    requires std::constructible_from<boost::json::value, T&&> CommandValue(T&& value)
        : json(std::forward<T>(value)) {}
    // Bytes alone: the page receives them as a Uint8Array.
    CommandValue(AnswerBlock block)
        : json(boost::json::object{{BYTES_MARKER, 0}}), bytes{std::move(block)} {}

    boost::json::value json;
    std::vector<AnswerBlock> bytes;
};

// The operation's value, or the text the page's promise rejects with.
using CommandResult = std::expected<CommandValue, std::string>;

} // namespace desk
