// Test builds: a control socket through which end-to-end tests and benchmarks drive the page.
#include "platform/linux/gtk/bridge_script.hpp"
#include "platform/linux/gtk/first_paint_probe.hpp"
#include "platform/linux/gtk/gobject_ptr.hpp"
#include "platform/linux/gtk/test_hooks.hpp"
#include "platform/linux/gtk/web_view.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace desk::gtk::test_hooks {

namespace {

// Only this view is driven. It is cleared when that view is destroyed, and a view created after
// that becomes the driven one.
WebView* first_view = nullptr;
// Set only once, by the probe of whichever view became first_view, and kept after that view is
// gone.
std::optional<std::int64_t> first_paint;

struct Client {
    GObjectPtr<GSocketConnection> connection;
    GObjectPtr<GDataInputStream> lines;
};

// A blocking write of the whole line. Errors are ignored, so a client that has gone simply loses
// its answer.
void answer(const std::shared_ptr<Client>& client, const std::string& line) {
    std::string text = line + "\n";
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(client->connection.get()));
    g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
}

void read_next(std::shared_ptr<Client> client);

// Each branch answers exactly once and then queues the next read, so a client's lines are handled
// one at a time, in order. The script branch reads again only when the evaluation has finished.
void handle(const std::shared_ptr<Client>& client, const std::string& line) {
    // Answered even when there is no web view.
    if (line == "#first-paint") {
        answer(client, "ok " + (first_paint ? std::to_string(*first_paint) : "null"));
        return read_next(client);
    }
    if (!first_view) {
        answer(client, "error no web view");
        return read_next(client);
    }
    if (line == "#call-key") {
        answer(client, "ok \"" + first_view->call_key() + "\""); // Z85 needs no escapes
        return read_next(client);
    }
    // Answers a JSON object such as {"offered":10,"uploaded":4}, built from the view's two byte
    // counters.
    if (line == "#bytes-held") {
        answer(client, "ok {\"offered\":" + std::to_string(first_view->offered_bytes()) +
                           ",\"uploaded\":" + std::to_string(first_view->uploaded_bytes()) + "}");
        return read_next(client);
    }
    constexpr std::string_view in_bridge_world = "#bridge-world ";
    const bool bridge = line.starts_with(in_bridge_world);
    // The lambda holds the client by shared pointer, so its connection stays open until the result
    // arrives. A null world means the page's own world.
    first_view->evaluate(
        bridge ? line.substr(in_bridge_world.size()) : line,
        [client](std::expected<std::string, std::string> result) {
            answer(client, result ? "ok " + *result : "error " + result.error());
            read_next(client);
        },
        bridge ? BRIDGE_WORLD : nullptr);
}

void read_next(std::shared_ptr<Client> client) {
    // The shared pointer is boxed on the heap so it can cross the C callback as a gpointer. The
    // callback takes the box back into a unique_ptr, which keeps the client alive while the read
    // is pending.
    auto box = std::make_unique<std::shared_ptr<Client>>(std::move(client));
    auto& reader = (*box)->lines;
    g_data_input_stream_read_line_async(
        reader.get(), G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Client>> owned(
                static_cast<std::shared_ptr<Client>*>(data));
            gsize length = 0;
            char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result,
                                                              &length, nullptr);
            // Returning without another read frees the box and, with it, this reference to the
            // client.
            if (!line)
                return; // the client has gone
            // length excludes the line ending, which the read strips.
            std::string text(line, length);
            g_free(line);
            handle(*owned, text);
        },
        box.release());
}

// Returning TRUE marks the connection as handled. The Client holds its own reference to the
// connection, since the service's reference is not kept.
gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer) {
    auto client = std::make_shared<Client>();
    client->connection = GObjectPtr<GSocketConnection>::share(connection);
    client->lines = GObjectPtr<GDataInputStream>::adopt(
        g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection))));
    read_next(client);
    return TRUE;
}

} // namespace

// Does nothing unless DESK_TEST_CONTROL is set and not empty.
void install() {
    const char* path = std::getenv("DESK_TEST_CONTROL");
    if (!path || !*path)
        return;
    // A socket file left at the path would make the bind fail, so it is removed first.
    unlink(path);
    GSocketService* service = g_socket_service_new(); // lives as long as the process
    GSocketAddress* address = g_unix_socket_address_new(path);
    GError* error = nullptr;
    // A failed bind is only reported. The service is still started, but with no address to accept
    // on.
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
        g_printerr("test control socket %s: %s\n", path, error->message);
        g_clear_error(&error);
    }
    g_object_unref(address);
    g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), nullptr);
    g_socket_service_start(service);
}

void web_view_created(WebView& view, WebKitUserContentManager* content) {
    if (first_view)
        return;
    first_view = &view;
    // Only the first frame time ever reported is kept.
    attach_first_paint_probe(content, [](std::int64_t at) {
        if (!first_paint)
            first_paint = at;
    });
}

void web_view_destroyed(WebView& view) {
    if (first_view == &view)
        first_view = nullptr;
}

} // namespace desk::gtk::test_hooks
