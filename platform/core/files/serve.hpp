// The file service: answers a web view's request for a URL from a FileProvider.
#pragma once

#include "platform/core/files/file_provider.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace desk::files {

// The target of the file service's log records.
inline constexpr std::string_view LOG_TARGET = "desk::files";

struct Response {
    int status;                    // 200, or 500 when nothing could be served
    std::string_view content_type; // a literal of the file service: valid for the process
    std::vector<std::uint8_t> body;
};

// Serves `request_url` (such as "desk://localhost/assets/app.js?v=2"): the path without query
// and fragment is looked up as is, then with ".html", then with "/index.html" appended, and
// finally the entry document "index.html" is served instead, so every path that names no file
// gets the single page. Each miss is logged at DEBUG. When even the entry document cannot be
// had, the answer is 500, "text/plain", "asset not found: " and the path, logged at ERROR.
// HTML documents are sent as UTF-8 with ill-formed sequences replaced by U+FFFD. No header is
// added and nothing is inserted into documents. Safe to call from any thread at once.
Response serve(const FileProvider& files, std::string_view request_url);

} // namespace desk::files
