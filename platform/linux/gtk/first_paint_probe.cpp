#include "platform/linux/gtk/first_paint_probe.hpp"

#include <ctime>
#include <memory>
#include <string>

namespace desk::gtk {

std::int64_t monotonic_now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void attach_first_paint_probe(WebKitUserContentManager* content,
                              std::function<void(std::int64_t)> reached) {
    std::string script(first_paint_probe_script());
    WebKitUserScript* probe =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, probe);
    webkit_user_script_unref(probe);
    webkit_user_content_manager_register_script_message_handler(content, "deskFirstPaint");
    using Reached = std::function<void(std::int64_t)>;
    g_signal_connect_data(
        content, "script-message-received::deskFirstPaint",
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer data) {
            (*static_cast<Reached*>(data))(monotonic_now_ns());
        }),
        std::make_unique<Reached>(std::move(reached)).release(),
        [](gpointer data, GClosure*) { std::unique_ptr<Reached>(static_cast<Reached*>(data)); },
        GConnectFlags(0));
}

} // namespace desk::gtk
