/*
 * Builds the bridge channel script from its template by replacing every placeholder. Strings go in
 * as escaped script literals and limits as decimal numbers.
 */
#include "platform/linux/gtk/bridge_script.hpp"

#include "platform/core/app/bridge.hpp"
#include "platform/linux/gtk/bridge_uploads.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

namespace desk::gtk {

namespace {

void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
    // Searching resumes after the inserted value, so a value that contains the placeholder is not
    // replaced again and the loop always ends.
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

std::string literal(std::string_view value) {
    // JSON text is a valid script literal, except for the two line separators it leaves raw.
    std::string out = boost::json::serialize(boost::json::string(value));
    replace_all(out, "\u2028", "\\u2028");
    replace_all(out, "\u2029", "\\u2029");
    return out;
}

} // namespace

std::string bridge_channel_script(const BridgeChannelSetup& setup) {
    // The template is copied so that each call starts from untouched placeholders.
    std::string script(bridge_channel_template());
    // Every occurrence is replaced, and a placeholder missing from the template leaves the script
    // unchanged.
    replace_all(script, "__DESK_CALL_KEY__", literal(setup.call_key));
    replace_all(script, "__DESK_WINDOW_LABEL__", literal(setup.window_label));
    replace_all(script, "__DESK_WEBVIEW_LABEL__", literal(setup.webview_label));
    replace_all(script, "__DESK_UPLOAD_ADDRESS__", literal(setup.upload_address));
    // Numbers go in unquoted, so the script reads them as numeric limits rather than strings.
    replace_all(script, "__DESK_MAX_MESSAGE__",
                std::to_string(BridgeDispatcher::max_message_size));
    replace_all(script, "__DESK_MAX_BYTES__", std::to_string(MAX_BRIDGE_BYTES));
    replace_all(script, "__DESK_MAX_BLOCKS__", std::to_string(MAX_BRIDGE_BLOCKS));
    replace_all(script, "__DESK_UPLOAD_PIECE__", std::to_string(BridgeUploads::PIECE));
    return script;
}

} // namespace desk::gtk
