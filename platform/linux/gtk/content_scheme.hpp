// The application's own content scheme on a web context: every request is answered away from
// the main thread, with a header that lets the page's module scripts and fetches through.
#pragma once

#include "platform/core/app/backend.hpp"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace desk::gtk {

// One request, as the thread that answers it sees it.
struct SchemeRequest {
    std::string url;
    std::string method;
    // The values of the headers "X-Desk-Key" and "X-Desk-Size", empty without them.
    std::string key;
    std::string size;
    // Reads the request's body into exactly the bytes given: false when it holds more or fewer,
    // or cannot be read. On the answering thread only.
    std::function<bool(std::span<std::uint8_t>)> read_body;
};

void register_content_scheme(WebKitWebContext* context, const std::string& scheme,
                             std::function<WebResponse(const SchemeRequest&)> serve);

} // namespace desk::gtk
