// An absolute URL, read and normalised when the configuration is built.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace desk {

struct Url {
    std::string scheme; // lower case, without ':'
    std::string host;   // lower case; empty for schemes without authority
    std::optional<std::uint16_t> port; // absent when not given or equal to the scheme's default
    std::string path;   // "/" for special schemes with an empty path
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The serialised form ("http://localhost:1430/").
    std::string href() const;

    bool operator==(const Url&) const = default;
};

// Reads an absolute URL the way a browser's address parser does for the special schemes
// (http, https, ws, wss, ftp, file): surrounding blanks are cut, scheme and host are folded
// to lower case, a special scheme needs a host (except file), the port must fit 16 bits
// and its default value is dropped, and an empty path becomes "/".
std::expected<Url, std::string> parse_url(std::string_view text);

} // namespace desk
