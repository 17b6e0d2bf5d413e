// The page-side bridge scripts (bridge_script.js and bridge_channel.js, compiled in at build
// time) and the script world the channel runs in.
#pragma once

#include <string>
#include <string_view>

namespace desk::gtk {

// The script world of the bridge's channel: the only one with the host's message handler.
inline constexpr const char* BRIDGE_WORLD = "desk-bridge";

// bridge_script.js exactly as it is in the source tree: the page's API, the same text for every
// web view, injected unchanged into the page's own world.
std::string_view bridge_script();

// bridge_channel.js exactly as it is in the source tree, with its placeholders.
std::string_view bridge_channel_template();

// What the channel script of one web view is written with.
struct BridgeChannelSetup {
    std::string_view call_key;
    std::string_view window_label;
    std::string_view webview_label;
    // Where the channel hands over a call's bytes: a name is added to it.
    std::string_view upload_address;
};

// The channel script for one web view: the texts of `setup` written in as JSON string literals,
// and the bounds of a call (message size, bytes, blocks) as numbers. It runs in BRIDGE_WORLD.
std::string bridge_channel_script(const BridgeChannelSetup& setup);

} // namespace desk::gtk
