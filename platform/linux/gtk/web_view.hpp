// A window's web view: WebKit with the application's content scheme, the bridge script and
// the bridge's message channel, loading the window's start page.
#pragma once

#include "platform/core/app/backend.hpp"
#include "platform/linux/gtk/gobject_ptr.hpp"
#include "platform/linux/gtk/main_thread.hpp"

#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace desk::gtk {

class BridgeUploads;
class ByteOffers;

class WebView {
  public:
    // Main thread only. The web view starts loading at once.
    WebView(WebViewSetup setup, std::string label, bool devtools, const MainThread& main);
    ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }

    // The secret the bridge's channel sends with every call. For test builds that play a
    // frame which was handed it.
    const std::string& call_key() const { return setup_.call_key; }

    // The bytes the page's calls keep in the host: those offered to the page and not yet read,
    // and those handed over for calls and not yet taken. For test builds that watch them.
    std::size_t offered_bytes() const;
    std::size_t uploaded_bytes() const;

    WindowResult toggle_devtools();

    // Runs a script in the page without waiting for it (main thread only).
    void run_script(const std::string& script);

    // Runs `body` as the body of an async function in the page and gives its value as JSON
    // text (main thread only); in the script world `world` instead of the page's own when it
    // is given. For test builds that drive the page.
    void evaluate(const std::string& body,
                  std::function<void(std::expected<std::string, std::string>)> done,
                  const char* world = nullptr);

  private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    // The page on screen has gone (another committed in its place, its process ended, the view
    // destroyed): what it left in the stores goes with it.
    static void on_page_gone(gpointer self);

    WebViewSetup setup_;
    std::string label_;
    bool devtools_;
    const MainThread& main_;
    // The address of the document on screen; the origin of every call comes from here, never
    // from the message, and not from a page still being loaded.
    std::string committed_uri_;
    // Bytes the page's calls are answered with, until the bridge's channel fetches them.
    std::shared_ptr<ByteOffers> offers_;
    // Bytes the page's calls carry, from the bridge's channel until its call takes them.
    std::shared_ptr<BridgeUploads> uploads_;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<WebKitWebView> view_;
};

} // namespace desk::gtk
