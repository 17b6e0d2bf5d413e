// The application's own content scheme on a web context: every request is answered away from
// the main thread, with a header that lets the page's module scripts and fetches through.
#pragma once

#include "platform/core/app/backend.hpp"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace desk::gtk {

// One request, as the thread that answers it sees it.
struct SchemeRequest {
    std::string url;
    std::string method;
    // The value of the header "X-Desk-Key", empty without one.
    std::string key;
    // Reads the request's body as a stream, at most `most` bytes: nothing when it holds more, or
    // cannot be read. On the answering thread only, once.
    std::function<std::optional<std::vector<std::uint8_t>>(std::size_t most)> read_body;
};

void register_content_scheme(WebKitWebContext* context, const std::string& scheme,
                             std::function<WebResponse(const SchemeRequest&)> serve);

} // namespace desk::gtk
