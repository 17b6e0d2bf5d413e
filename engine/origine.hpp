// Which web pages may open a WebSocket to the engine. A browser tells the engine the origin of
// the page behind every upgrade; without this check any site the user visits could drive the
// panels through the loopback port.
#pragma once

#include <optional>
#include <string_view>

namespace vd::moteur {

// True when the upgrade may proceed: no Origin header at all (a program, not a page), or an
// origin whose host is this machine's loopback under any scheme and port: the host's own
// content origin `<scheme>://localhost`, and development servers on localhost, *.localhost,
// 127.0.0.1 or [::1]. Anything else, "null" and malformed values included, is refused.
bool origine_acceptee(std::optional<std::string_view> origine);

} // namespace vd::moteur
