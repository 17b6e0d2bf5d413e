// Feeds arbitrary calls to the check with the host's own authority and holds it to its
// promises: nothing passes to a service unless its key is granted (or is the streaming-
// channel command), a grant is only ever handed to the window "main" on the host's own
// content, a wrong call key always drops, and every refusal has the one refusal text.
//
// Input: one flag byte, then up to five fields separated by 0x1F: command key, call key,
// page address, window label, web-view label. The flags substitute the right call key
// (bit 0), the content address (bit 1) and the label "main" (bits 2 and 3), so that the
// fuzzer reaches the passing paths without guessing a random key.
#include "config/permissions/permissions.hpp"
#include "platform/core/permissions/call_check.hpp"
#include "platform/core/permissions/command_key.hpp"
#include "platform/core/permissions/service_names.hpp"
#include "platform/core/permissions/z85.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

struct Host {
    desk::PermissionAuthority authority =
        desk::PermissionAuthority::build(vd::construire_catalogue(), vd::construire_table("main"));
    desk::CallKey key = desk::CallKey::from_bytes(
        {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B, 1, 2, 3, 4, 5, 6, 7, 8});
    desk::OriginRule rule{"desk://localhost", {"desk"}};
};

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Host host;
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::array<std::string_view, 5> fields{};
    for (std::size_t i = 0; i < fields.size() && !rest.empty(); ++i) {
        const std::size_t end = rest.find('\x1f');
        fields[i] = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    desk::RawCall call{fields[0], fields[1], fields[2], fields[3], fields[4]};
    if (flags & 1)
        call.call_key = host.key.text();
    if (flags & 2)
        call.origin = "desk://localhost/index.html";
    if (flags & 4)
        call.window_label = "main";
    if (flags & 8)
        call.webview_label = "main";

    const auto outcome = desk::check_call(host.authority, host.key, host.rule, call);
    const bool right_key = call.call_key == host.key.text();
    const bool granted = host.authority.allowed().contains(call.command);
    const bool local = desk::classify_origin(host.rule, call.origin) == desk::CallOrigin::local;

    if (const auto* drop = std::get_if<desk::DropCall>(&outcome)) {
        require(!right_key, "the right call key was dropped");
        require(drop->report.find('\n') == std::string::npos, "a drop report spans lines");
    } else {
        require(right_key, "a wrong call key was not dropped");
    }
    if (const auto* refuse = std::get_if<desk::RefuseCall>(&outcome))
        require(refuse->answer == desk::answer_not_allowed(call.command), "odd refusal text");
    if (const auto* pass = std::get_if<desk::ServiceCall>(&outcome)) {
        require(granted || call.command == desk::channel_fetch_key, "ungranted key passed");
        const auto split = desk::split_command_key(call.command);
        require(split && split->service == pass->service && split->operation == pass->operation,
                "passed to the wrong service or operation");
        require(pass->grants.empty() || (local && call.window_label == "main"),
                "grants handed outside the window main on local content");
    }
    if (std::get_if<desk::ApplicationCall>(&outcome))
        require(!call.command.starts_with(desk::command_marker) && local,
                "an application command passed from a remote page or with the marker");

    // The building blocks on their own: glob compile and match, Z85 round trip.
    if (const auto pattern = desk::GlobPattern::compile(fields[3]))
        (void)pattern->matches(fields[4]);
    if (const auto bytes = desk::z85_decode(fields[1]))
        require(desk::z85_encode(*bytes) == fields[1], "Z85 does not round-trip");
    return 0;
}
