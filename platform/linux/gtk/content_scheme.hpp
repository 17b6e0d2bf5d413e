// The application's own content scheme on a web context: every request is answered by the
// application's file service, away from the main thread, with a header that lets the page's
// module scripts and fetches through.
#pragma once

#include "platform/core/app/backend.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace desk::gtk {

void register_content_scheme(WebKitWebContext* context, const std::string& scheme,
                             std::function<WebResponse(std::string_view url)> serve);

} // namespace desk::gtk
