// Product builds: the page cannot be driven from outside.
#include "platform/linux/gtk/test_hooks.hpp"

namespace desk::gtk::test_hooks {

void install() {}
void web_view_created(WebView&, WebKitUserContentManager*) {}
void web_view_destroyed(WebView&) {}

} // namespace desk::gtk::test_hooks
