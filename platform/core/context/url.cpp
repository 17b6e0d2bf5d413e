/*
 * Reads and serialises absolute URLs. parse_url lets Boost.URL check the syntax, then applies the
 * special-scheme rules from the SPECIAL table: lower-casing, the host requirement, the port range
 * and the dropping of default ports, and the empty-path rule. href rebuilds the text from the
 * stored parts, writing an authority for special schemes even when the host is empty.
 */
#include "platform/core/context/url.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

namespace desk {
namespace {

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> default_port;
};

// The default ports let parse_url drop a port equal to them; file has none, so any port given with
// file is kept.
constexpr std::array<SpecialScheme, 6> SPECIAL{{{"ftp", 21},
                                                {"file", std::nullopt},
                                                {"http", 80},
                                                {"https", 443},
                                                {"ws", 80},
                                                {"wss", 443}}};

const SpecialScheme* special(std::string_view scheme) {
    auto it = std::ranges::find(SPECIAL, scheme, &SpecialScheme::name);
    return it == SPECIAL.end() ? nullptr : &*it;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim_c0_and_space(std::string_view s) {
    // Every byte up to 0x20 counts, meaning all C0 controls and space, at both ends; bytes above
    // 0x7F are left alone.
    auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!s.empty() && is_c0_or_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_c0_or_space(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string Url::href() const {
    std::string out = scheme + ":";
    const bool has_authority = special(scheme) != nullptr || !host.empty();
    if (has_authority) {
        out += "//" + host;
        if (port)
            out += ':' + std::to_string(*port);
    }
    out += path;
    if (query)
        out += '?' + *query;
    if (fragment)
        out += '#' + *fragment;
    return out;
}

std::expected<Url, std::string> parse_url(std::string_view text) {
    const std::string_view input = trim_c0_and_space(text);
    auto parsed = boost::urls::parse_absolute_uri(input);
    if (!parsed) {
        // A fragment is not part of an absolute URI; try again with one.
        auto with_fragment = boost::urls::parse_uri(input);
        if (!with_fragment)
            return std::unexpected("invalid URL \"" + std::string(input) +
                                   "\": " + parsed.error().message());
        parsed = boost::urls::url_view(*with_fragment);
    }
    const boost::urls::url_view& u = *parsed;

    Url url;
    url.scheme = lower(u.scheme());
    const SpecialScheme* sp = special(url.scheme);
    // The encoded host is folded whole, so any percent-escapes in it are lower-cased too.
    url.host = lower(u.encoded_host());
    if (sp && url.scheme != "file" && url.host.empty())
        return std::unexpected("invalid URL \"" + std::string(input) + "\": empty host");
    if (u.has_port()) {
        const std::string_view digits = u.port();
        if (!digits.empty()) {
            unsigned long value = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (ec != std::errc{} || end != digits.data() + digits.size() || value > 65535)
                return std::unexpected("invalid URL \"" + std::string(input) +
                                       "\": invalid port number");
            if (!sp || sp->default_port != value)
                url.port = static_cast<std::uint16_t>(value);
        }
    }
    url.path = std::string(u.encoded_path());
    if (sp && url.path.empty())
        url.path = "/";
    if (u.has_query())
        url.query = std::string(u.encoded_query());
    if (u.has_fragment())
        url.fragment = std::string(u.encoded_fragment());
    return url;
}

} // namespace desk
