// What a windowing system provides to the application: a main loop, windows with a web view,
// tray icons. The application's own rules (event order, exit, handlers) live above it, so every
// backend behaves the same; a backend only reports what the user and the system do.
#pragma once

#include "platform/core/app/command.hpp"
#include "platform/core/app/events.hpp"
#include "platform/core/app/menu.hpp"
#include "platform/core/app/tray.hpp"
#include "platform/core/app/window.hpp"
#include "platform/core/context/host_configuration.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace desk {

// An answer to one request of the web view for the application's own content.
struct WebResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::uint8_t> body;
    // Whether pages of other origins may read it, and keep it in a cache.
    bool shared = true;
    // Held by the web view while it hands the body to the page, let go once the page has it
    // whole or has given up on it: a server learns there when its answer has been read.
    std::shared_ptr<const void> while_read = nullptr;
};

// The most bytes a page may send beside one call's JSON: the largest encoded picture it hands
// over, which is also more than the largest picture's pixels.
inline constexpr std::size_t MAX_BRIDGE_BYTES = std::size_t(64) << 20;
// The most blocks of bytes one call may carry: far more than a call has use for (a menu's items,
// each with its icon), far fewer than would cost the host to count.
inline constexpr std::size_t MAX_BRIDGE_BLOCKS = 1024;

// A call from a page's script bridge, with what the web view itself says about its sender.
struct BridgeMessage {
    std::string payload_json;  // the page's message, as JSON text
    std::string window_label;  // the window holding the web view
    std::string webview_label; // the web view
    std::string origin;        // the origin of the page, as the web view reports it
    // The bytes beside the JSON, which its {"$bytes": n} markers name, do not travel in the
    // message: the bridge's channel hands them to the web view beforehand, all the call's blocks
    // back to back under a name that the message's "bytes" member gives with each block's size.
    // This takes them: each name's bytes are handed out once, and nothing comes for a name
    // under which none wait.
    std::function<std::optional<std::vector<std::uint8_t>>(std::string_view name)> take_bytes =
        {};
};
// The host's answer: JSON text, with the blocks of bytes its markers name.
struct BridgeAnswer {
    std::string json;
    std::vector<AnswerBlock> bytes = {};
};
// Settles the page's promise: resolved with the answer, or rejected with the error text.
using BridgeReply = std::function<void(std::expected<BridgeAnswer, std::string>)>;

// Everything a window's web view needs from the application.
struct WebViewSetup {
    std::string scheme;      // the custom scheme of the application's content ("desk")
    std::string content_url; // where the start page is loaded from
    std::function<WebResponse(std::string_view url)> serve; // any thread
    std::string call_key;       // the secret every call of this web view's bridge must carry
    std::string data_directory; // where the web view keeps local storage and the like
    std::optional<Image> icon;  // the window's icon, where the application has one
    std::function<void(BridgeMessage, BridgeReply)> on_bridge_call; // main thread; reply anywhere
};

// The backend's reports to the application, always on the main thread.
class LoopListener {
  public:
    virtual ~LoopListener() = default;
    // A CloseRequest left unrefused after this returns lets the backend close the window.
    virtual void on_window_event(const std::string& label, const WindowEvent& event) = 0;
    virtual void on_tray_event(const std::string& tray_id, const TrayEvent& event) = 0;
    virtual void on_menu_choice(const std::string& tray_id, const MenuChoice& choice) = 0;
    // The system asks the process to end (the quit message, SIGTERM or SIGINT).
    virtual void on_quit_message() = 0;
};

class Backend {
  public:
    virtual ~Backend() = default;

    // Called once, before anything else, from the application build.
    virtual void attach(LoopListener& listener) = 0;
    // Connects to the display. The build calls it once, after the services are set up, so that
    // a launch that a service ends there (a later launch handing over) never needs a display.
    virtual std::expected<void, std::string> open_display() { return {}; }

    // Main thread only.
    virtual std::expected<std::shared_ptr<Window>, std::string>
    create_window(const WindowDefinition& definition, WebViewSetup web) = 0;
    // `description.id` is set; the handlers in it are the application's, not the backend's.
    virtual std::expected<void, std::string>
    create_tray(const TrayIconDescription& description) = 0;
    // Brings a shown tray icon in line with its changed description.
    virtual std::expected<void, std::string>
    update_tray(const TrayIconDescription& description) = 0;
    virtual void remove_tray(const std::string& id) = 0;

    // A window's menu bar (null removes it), and a menu popped up over a window, at a position
    // inside it or at the pointer. Main thread only.
    virtual std::expected<void, std::string> set_window_menu(const std::string& label,
                                                             std::shared_ptr<MenuNode> menu) = 0;
    virtual std::expected<void, std::string> popup_menu(const std::string& label,
                                                        std::shared_ptr<MenuNode> menu,
                                                        std::optional<PhysicalPosition> at) = 0;

    // Decodes an encoded picture (PNG, JPEG, ICO...) into RGBA pixels; any thread.
    virtual std::expected<Image, std::string> decode_image(std::span<const std::uint8_t> bytes) = 0;

    // Runs the loop on the calling (main) thread until stop_loop.
    virtual void run_loop() = 0;
    virtual void stop_loop() = 0;
    // Queues work for the main thread's next turn; from any thread.
    virtual void post(std::function<void()> work) = 0;
    virtual bool is_main_thread() const = 0;
};

} // namespace desk
