/*
 * Answers a web-view request: the URL becomes a relative path, the path runs through a fixed chain
 * of fallbacks against the provider, and the first hit is sent with a type chosen from its bytes
 * and the requested path.
 */
#include "platform/core/files/serve.hpp"

#include "platform/core/files/content_type.hpp"
#include "platform/core/files/request_path.hpp"
#include "platform/core/files/utf8.hpp"
#include "platform/core/log/log.hpp"

#include <optional>
#include <string>

namespace desk::files {
namespace {

struct Found {
    FileKey key;
    std::vector<std::uint8_t> bytes;
};

// Each try normalises the candidate into a FileKey, so "a\b" and "a/./b" reach the same entry; the
// key is kept to tell whether HTML was found.
std::optional<Found> try_get(const FileProvider& files, const std::string& path) {
    FileKey key = FileKey::from_path(path);
    auto bytes = files.get(key);
    if (!bytes)
        return std::nullopt;
    return Found{std::move(key), std::move(*bytes)};
}

// The fallback chain: the path, then with ".html", then with "/index.html", then the entry
// document. The single page answers every path that names no file.
std::optional<Found> find_with_fallbacks(const FileProvider& files, const std::string& p) {
    if (auto found = try_get(files, p))
        return found;
    log::debug(LOG_TARGET, "asset {} not found; fallback to {}.html", p, p);
    if (auto found = try_get(files, p + ".html"))
        return found;
    log::debug(LOG_TARGET, "asset {} not found; fallback to {}/index.html", p, p);
    if (auto found = try_get(files, p + "/index.html"))
        return found;
    log::debug(LOG_TARGET, "asset {} not found; fallback to index.html", p);
    return try_get(files, "index.html");
}

std::vector<std::uint8_t> as_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

} // namespace

Response serve(const FileProvider& files, std::string_view request_url) {
    const std::string p = request_path(request_url);
    std::optional<Found> found = find_with_fallbacks(files, p);
    if (!found) {
        const std::string message = "asset not found: " + p;
        log::error(LOG_TARGET, "{}", message);
        return {500, "text/plain", as_bytes(message)};
    }

    std::vector<std::uint8_t> body = std::move(found->bytes);
    // The test is on the key found, not the request, so "about" served from "about.html" is still
    // repaired as HTML.
    if (found->key.str().ends_with(".html"))
        body = as_bytes(utf8_lossy(body));
    // The type uses p rather than the found key, so "about" has no listed extension and gets
    // "text/html" unless its bytes are recognised.
    const std::string_view type = content_type(body, p);
    return {200, type, std::move(body)};
}

} // namespace desk::files
