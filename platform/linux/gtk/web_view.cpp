#include "platform/linux/gtk/web_view.hpp"

#include "platform/linux/gtk/bridge_script.hpp"
#include "platform/linux/gtk/bridge_uploads.hpp"
#include "platform/linux/gtk/byte_offers.hpp"
#include "platform/linux/gtk/content_scheme.hpp"
#include "platform/linux/gtk/test_hooks.hpp"

#include <filesystem>

namespace desk::gtk {

namespace {

constexpr const char* CHANNEL = "desk";

// The stores' timers, run on the main loop.
auto on_main_later(const MainThread& main) {
    return [&main](std::chrono::milliseconds delay, std::function<void()> work) {
        main.after(delay, std::move(work));
    };
}

// One pending answer to a page's call: the promise's settler and the script context the answer
// is made in. Released on the main thread, where WebKit wants it.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    GObjectPtr<JSCContext> context;
    ~PendingReply() { webkit_script_message_reply_unref(reply); }

    // The bridge's channel takes a value as its JSON text, or as [JSON text, address...] when
    // bytes come with it, each block to be fetched from its address: anything else, such as the
    // undefined that WebKit answers for a reply released unsettled, is no answer to it.
    void settle(const std::expected<std::vector<std::string>, std::string>& answer) {
        if (!answer) {
            webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
            return;
        }
        std::vector<GObjectPtr<JSCValue>> held;
        for (const auto& part : *answer)
            held.push_back(
                GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context.get(), part.c_str())));
        if (held.size() == 1) {
            webkit_script_message_reply_return_value(reply, held[0].get());
            return;
        }
        GPtrArray* parts = g_ptr_array_sized_new(static_cast<guint>(held.size()));
        for (const auto& part : held)
            g_ptr_array_add(parts, part.get());
        auto value =
            GObjectPtr<JSCValue>::adopt(jsc_value_new_array_from_garray(context.get(), parts));
        g_ptr_array_unref(parts);
        webkit_script_message_reply_return_value(reply, value.get());
    }
};

// The whole text, by its length: the page's part of it may hold a NUL, which must not end it
// there and leave the rest unread.
std::string text_of(JSCValue* value) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes)
        return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", data ? size : 0);
    g_bytes_unref(bytes);
    return text;
}

// What the bridge's channel posted: its JSON text. Anything else is no call and reaches the
// dispatcher as an empty message, which it drops.
void read_posted(JSCValue* value, BridgeMessage& message) {
    if (jsc_value_is_string(value))
        message.payload_json = text_of(value);
}

// At document start, in the top frame only; in the page's own world when `world` is null.
void add_top_frame_script(WebKitUserContentManager* content, const std::string& source,
                          const char* world) {
    constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    constexpr auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(source.c_str(), frames, time, world, nullptr,
                                                 nullptr)
              : webkit_user_script_new(source.c_str(), frames, time, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

// The application's content; the bytes offered to the page's calls, only to the page's own
// origin, never kept in a cache, and nothing else under their path; and the bytes the bridge's
// channel hands over for a call, once the request is known to carry the call key. Decoding a
// file can take milliseconds (the files are compressed) and a piece of bytes is copied: that work
// runs on GLib's worker threads, so that the page's many requests are answered side by side and
// the loop stays free.
void serve(const WebViewSetup& setup, const std::shared_ptr<ByteOffers>& offers,
           BridgeUploads& uploads, const SchemeRequest& request, Respond respond) {
    const WebResponse refused{403, "text/plain", {}, false};
    if (uploads.serves(request.url)) {
        if (request.method != "POST" || !request.read_body)
            return respond(refused);
        return uploads.receive(request.url, request.key, request.size, request.read_body,
                               [respond](int status) {
                                   respond(WebResponse{status, "text/plain", {}, false});
                               });
    }
    const std::string path =
        std::string(setup.scheme) + "://localhost" + std::string(ByteOffers::PATH);
    if (!request.url.starts_with(path))
        return run_elsewhere(
            [serve = setup.serve, url = request.url, respond] { respond(serve(url)); });
    run_elsewhere([offers, url = request.url, respond] {
        auto piece = offers->take(url);
        if (!piece)
            return respond(WebResponse{404, "text/plain", {}, false});
        respond(WebResponse{200, "application/octet-stream", std::move(piece->bytes), false,
                            std::move(piece->while_read)});
    });
}

GObjectPtr<WebKitWebContext> make_context(const WebViewSetup& setup,
                                          std::shared_ptr<ByteOffers> offers,
                                          std::shared_ptr<BridgeUploads> uploads) {
    GObjectPtr<WebKitWebsiteDataManager> data;
    if (!setup.data_directory.empty()) {
        auto base = std::filesystem::path(setup.data_directory);
        data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", base.c_str(), "base-cache-directory", (base / "cache").c_str(),
            nullptr));
    } else {
        data = GObjectPtr<WebKitWebsiteDataManager>::adopt(
            webkit_website_data_manager_new_ephemeral());
    }
    auto context = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(data.get()));
    if (!setup.scheme.empty())
        register_content_scheme(
            context.get(), setup.scheme,
            [setup, offers, uploads](const SchemeRequest& request, Respond respond) {
                serve(setup, offers, *uploads, request, std::move(respond));
            });
    return context;
}

} // namespace

WebView::WebView(WebViewSetup setup, std::string label, bool devtools, const MainThread& main)
    : setup_(std::move(setup)), label_(std::move(label)), devtools_(devtools), main_(main),
      offers_(std::make_shared<ByteOffers>(setup_.scheme + "://localhost", on_main_later(main))),
      uploads_(std::make_shared<BridgeUploads>(setup_.scheme, setup_.call_key, on_main_later(main),
                                               run_elsewhere)),
      context_(make_context(setup_, offers_, uploads_)),
      content_(GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())) {
    // The page's API goes into the page's world; the channel, with the call key, into the
    // bridge's own world, where alone the message handler is. Both in the top frame only: no
    // other frame, whatever its origin, has a way to the host.
    add_top_frame_script(content_.get(), std::string(bridge_script()), nullptr);
    add_top_frame_script(
        content_.get(),
        bridge_channel_script({setup_.call_key, label_, label_,
                               setup_.scheme + "://localhost" + std::string(BridgeUploads::PATH)}),
        BRIDGE_WORLD);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), CHANNEL,
                                                                           BRIDGE_WORLD);
    g_signal_connect(content_.get(), "script-message-with-reply-received::desk",
                     G_CALLBACK(on_message), this);

    view_ = GObjectPtr<WebKitWebView>::share(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                     "user-content-manager", content_.get(), nullptr)));
    WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
    webkit_settings_set_enable_developer_extras(settings, devtools_);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect_swapped(view_.get(), "web-process-terminated", G_CALLBACK(on_page_gone), this);
    g_signal_connect_swapped(view_.get(), "destroy", G_CALLBACK(on_page_gone), this);
    test_hooks::web_view_created(*this, content_.get());
    webkit_web_view_load_uri(view_.get(), setup_.content_url.c_str());
}

WebView::~WebView() {
    test_hooks::web_view_destroyed(*this);
    on_page_gone(this);
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    g_signal_handlers_disconnect_by_data(view_.get(), this);
}

std::size_t WebView::offered_bytes() const {
    return offers_->held();
}

std::size_t WebView::uploaded_bytes() const {
    return uploads_->held();
}

void WebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    static_cast<WebView*>(self)->committed_uri_ = webkit_web_view_get_uri(view);
    on_page_gone(self); // the page before it, if any
}

void WebView::on_page_gone(gpointer self) {
    auto* view = static_cast<WebView*>(self);
    view->uploads_->page_gone();
    view->offers_->page_gone();
}

gboolean WebView::on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<WebView*>(data);
    auto owned =
        std::make_unique<PendingReply>(webkit_script_message_reply_ref(reply),
                                       GObjectPtr<JSCContext>::share(jsc_value_get_context(value)));
    // WebKit's objects are released on the main thread, wherever the last holder lets go.
    auto pending =
        std::shared_ptr<PendingReply>(owned.release(), [main = &self->main_](PendingReply* done) {
            main->post([last = std::shared_ptr<PendingReply>(done)] {});
        });
    BridgeMessage message{
        {},
        self->label_,
        self->label_,
        self->committed_uri_,
        [uploads = self->uploads_](std::string_view name) { return uploads->take(name); }};
    read_posted(value, message);
    const MainThread& main = self->main_;
    self->setup_.on_bridge_call(
        std::move(message),
        [pending = std::move(pending), &main, offers = self->offers_,
         page = self->offers_->page()](std::expected<BridgeAnswer, std::string> answer) mutable {
            using Parts = std::expected<std::vector<std::string>, std::string>;
            const auto settle = [pending = std::move(pending), &main](Parts parts) {
                main.post([pending, parts = std::move(parts)] { pending->settle(parts); });
            };
            if (!answer)
                return settle(std::unexpected(std::move(answer.error())));
            if (answer->bytes.empty())
                return settle(Parts{std::in_place, {std::move(answer->json)}});
            // The bytes are offered here, on the thread that answers, not on the main thread;
            // past the offers' bound the answer waits for room.
            offers->offer(page, std::move(answer->bytes),
                          [settle, json = std::move(answer->json)](Parts addresses) mutable {
                              if (addresses)
                                  addresses->insert(addresses->begin(), std::move(json));
                              settle(std::move(addresses));
                          });
        });
    return TRUE;
}

WindowResult WebView::toggle_devtools() {
    if (!devtools_)
        return std::unexpected(std::string("the developer tools are not enabled for this window"));
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_.get());
    if (webkit_web_inspector_is_attached(inspector) ||
        webkit_web_inspector_get_web_view(inspector) != nullptr)
        webkit_web_inspector_close(inspector);
    else
        webkit_web_inspector_show(inspector);
    return {};
}

void WebView::run_script(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

void WebView::evaluate(const std::string& body,
                       std::function<void(std::expected<std::string, std::string>)> done,
                       const char* world) {
    using Done = std::function<void(std::expected<std::string, std::string>)>;
    auto boxed = std::make_unique<Done>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view_.get(), body.c_str(), -1, nullptr, world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                std::string text = error ? error->message : "evaluation failed";
                g_clear_error(&error);
                return (*done)(std::unexpected(std::move(text)));
            }
            auto owned = GObjectPtr<JSCValue>::adopt(value);
            if (jsc_value_is_undefined(value))
                return (*done)(std::string("null"));
            OwnedText json(jsc_value_to_json(value, 0));
            (*done)(std::string(json.get()));
        },
        boxed.release());
}

} // namespace desk::gtk
