// What test builds add to the backend so that end-to-end tests and benchmarks can drive the
// page; product builds link the empty versions of these functions (test_hooks_off.cpp).
//
// In a test build, when $DESK_TEST_CONTROL names a path, the host listens on a Unix socket
// there. Each line a client writes is the body of an async JavaScript function, run in the
// first web view; the answer is one line, "ok " and the value as JSON, or "error " and a text.
// The line "#first-paint" answers "ok " and the CLOCK_MONOTONIC time, in nanoseconds, at which
// the first web view's page reported its first frame (null until then). The line "#call-key"
// answers "ok " and the first web view's call key as a JSON string, for tests that hand it to
// a frame that should not be able to use it. A line "#bridge-world <body>" runs <body> in the
// bridge's own script world of the top frame instead of the page's world.
#pragma once

#include <webkit2/webkit2.h>

namespace desk::gtk {
class WebView;
}

namespace desk::gtk::test_hooks {

void install();
void web_view_created(WebView& view, WebKitUserContentManager* content);
void web_view_destroyed(WebView& view);

} // namespace desk::gtk::test_hooks
