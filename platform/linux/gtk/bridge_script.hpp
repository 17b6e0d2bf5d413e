// The page-side bridge script (bridge.js, compiled in at build time) made ready for one web view.
#pragma once

#include <string>
#include <string_view>

namespace desk::gtk {

// bridge.js exactly as it is in the source tree.
std::string_view bridge_script_template();

// The script with the call key and the two labels written in as JSON string literals.
std::string bridge_script(std::string_view call_key, std::string_view window_label,
                          std::string_view webview_label);

} // namespace desk::gtk
