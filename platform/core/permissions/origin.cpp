#include "platform/core/permissions/origin.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace desk {

namespace {

struct Origin {
    std::string scheme;
    std::string host;
    int port = -1; // -1: the scheme's default (or none)
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

bool is_http(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

int default_port(std::string_view scheme) {
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    return -1;
}

// Reads the origin part of an absolute address. Anything unusual (no authority, a bad
// port, odd characters in the scheme) gives nothing, and nothing counts as remote: a
// wrong "no" refuses a call, a wrong "yes" would let a foreign page in.
std::optional<Origin> parse_origin(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view scheme = address.substr(0, colon);
    const bool scheme_ok = std::ranges::all_of(scheme, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '-' || c == '.';
    });
    if (!scheme_ok || !((scheme[0] | 0x20) >= 'a' && (scheme[0] | 0x20) <= 'z'))
        return std::nullopt;
    std::string_view rest = address.substr(colon + 1);
    if (!rest.starts_with("//"))
        return std::nullopt;
    rest.remove_prefix(2);
    Origin origin{lower(scheme), {}, -1};
    // For http and https a backslash ends the authority as a slash does.
    const std::string_view enders = is_http(origin.scheme) ? "/?#\\" : "/?#";
    std::string_view authority = rest.substr(0, rest.find_first_of(enders));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    const std::size_t bracket = authority.rfind(']');
    const std::size_t port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos &&
        (bracket == std::string_view::npos || port_colon > bracket)) {
        host = authority.substr(0, port_colon);
        port = authority.substr(port_colon + 1);
    }
    if (host.empty())
        return std::nullopt;
    origin.host = lower(host);
    if (!port.empty()) {
        int value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.front() == '-' || error != std::errc{} || end != port.data() + port.size() ||
            value > 65535)
            return std::nullopt;
        origin.port = value;
    }
    if (origin.port == default_port(origin.scheme))
        origin.port = -1;
    return origin;
}

} // namespace

CallOrigin classify_origin(const OriginRule& rule, std::string_view page_address) {
    const auto page = parse_origin(page_address);
    if (!page)
        return CallOrigin::remote;
    if (is_http(page->scheme)) {
        for (const auto& name : rule.loopback_names) {
            if (page->host == lower(name) + ".localhost")
                return CallOrigin::local;
        }
    }
    if (const auto base = parse_origin(rule.content_base)) {
        if (page->scheme == base->scheme && page->host == base->host && page->port == base->port)
            return CallOrigin::local;
    }
    return CallOrigin::remote;
}

} // namespace desk
