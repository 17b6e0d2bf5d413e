// The baseline of the host's start-up benchmark: the least a WebKitGTK program needs to show the
// same page. One undecorated 460 x 640 window, one web view, the same files from the same scheme
// through the same file service, and the same first-paint probe. No tray, no engine, no bridge.
//
// Prints "first-paint <CLOCK_MONOTONIC ns>" when the page reports its first frame. With
// BENCH_ROUND_TRIPS=n it then times n calls through a bare WebKit message channel that answers
// at once, and prints "round-trip-median-ms <ms>". Ends BENCH_LINGER_MS after the first paint.
#include "config/fichiers/fichiers.hpp"
#include "platform/core/files/serve.hpp"
#include "platform/linux/gtk/first_paint_probe.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const desk::EmbeddedFileTable& files() {
    static const desk::EmbeddedFileTable table = vd::table_fichiers_embarques();
    return table;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    auto response = desk::files::serve(files(), webkit_uri_scheme_request_get_uri(request));
    auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(),
        [](gpointer data) {
            std::unique_ptr<std::vector<std::uint8_t>>(
                static_cast<std::vector<std::uint8_t>*>(data));
        },
        body.get());
    const auto size = static_cast<gint64>(body->size());
    body.release();
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
    webkit_uri_scheme_response_set_content_type(answer, std::string(response.content_type).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

int env_number(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

// Times the bare channel from the page: each call is answered at once by the handler below.
// The page's clock is coarsened to the millisecond, so calls are timed in batches of 50 and the
// median of the batches' per-call times is the figure, as for the host.
constexpr const char* ROUND_TRIPS = R"(
    const per = [];
    for (let b = 0; b < Math.max(1, Math.floor(n / 50)); b++) {
        const start = performance.now();
        for (let i = 0; i < 50; i++) await window.webkit.messageHandlers.echo.postMessage(i);
        per.push((performance.now() - start) / 50);
    }
    per.sort((a, b) => a - b);
    return per[Math.floor(per.length / 2)];
)";

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "desk", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "desk");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "desk");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::echo",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer) -> gboolean {
                         webkit_script_message_reply_return_value(reply, value);
                         return TRUE;
                     }),
                     nullptr);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    static WebKitWebView* page = view;
    desk::gtk::attach_first_paint_probe(content, [](std::int64_t at) {
        std::printf("first-paint %lld\n", static_cast<long long>(at));
        std::fflush(stdout);
        const int trips = env_number("BENCH_ROUND_TRIPS", 0);
        if (trips > 0) {
            std::string body = "const n = " + std::to_string(trips) + ";" + ROUND_TRIPS;
            webkit_web_view_call_async_javascript_function(
                page, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer) {
                    JSCValue* median = webkit_web_view_call_async_javascript_function_finish(
                        WEBKIT_WEB_VIEW(source), result, nullptr);
                    if (median) {
                        std::printf("round-trip-median-ms %.4f\n", jsc_value_to_double(median));
                        std::fflush(stdout);
                        g_object_unref(median);
                    }
                },
                nullptr);
        }
        g_timeout_add(
            static_cast<guint>(env_number("BENCH_LINGER_MS", 0)),
            [](gpointer) {
                gtk_main_quit();
                return G_SOURCE_REMOVE;
            },
            nullptr);
    });

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_widget_set_size_request(GTK_WIDGET(view), 460, 640);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, "desk://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
