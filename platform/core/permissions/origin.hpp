// Whether a call comes from the host's own content or from some other page, decided from
// the page origin that the web view reports with the call (never from the page's message).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace desk {

enum class CallOrigin { local, remote };

struct OriginRule {
    // Where the host serves its own content: "desk://localhost" where the web view serves
    // it under a custom scheme, "http://desk.localhost" where it maps a loopback host name.
    // A page with this scheme, host and port is local.
    std::string content_base;
    // Names served over http or https as "<name>.localhost" (the content scheme's and any
    // other registered custom scheme's, on a web view that serves them that way). Leave it
    // empty where the web view serves custom schemes under their own scheme: there
    // "<name>.localhost" would be a real loopback address that any local server can answer.
    std::vector<std::string> loopback_names;
};

// Any address that does not parse as scheme://host[:port]... is remote.
CallOrigin classify_origin(const OriginRule& rule, std::string_view page_address);

} // namespace desk
