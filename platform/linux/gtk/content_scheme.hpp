// The application's own content scheme on a web context: every request is seen on the main
// thread, in the order the page made them, and answered when its server is ready, from any
// thread, with a header that lets the page's module scripts and fetches through.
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
    // or cannot be read. Away from the main thread, and only until the request is answered.
    std::function<bool(std::span<std::uint8_t>)> read_body;
};

// Answers a request, once, from any thread. A request left unanswered when the last copy of its
// Respond goes is answered 500.
using Respond = std::function<void(WebResponse)>;
// Main thread: takes each request; the work it needs (a file decoded, a body read) goes
// elsewhere. The request lasts until it is answered.
using Serve = std::function<void(const SchemeRequest&, Respond)>;

void register_content_scheme(WebKitWebContext* context, const std::string& scheme, Serve serve);

// Runs `work` on one of GLib's worker threads, soon; from any thread.
void run_elsewhere(std::function<void()> work);

} // namespace desk::gtk
