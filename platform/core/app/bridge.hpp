// The host's side of the page's script bridge: every call a web view hands over is checked
// (call key, origin, permission table) and routed to the service that handles it; its answer,
// or the refusal text, settles the page's promise.
//
// The page's message is a JSON object {"key": <call key>, "cmd": <command key>, "args": <record>},
// the key first (see dispatch), with any bytes beside it named by a "bytes" member before "args"
// (BridgeMessage). The page's bridge writes the head, the members before "args", and the
// arguments' text last as the page handed it over: a message whose "args" is not followed by its
// end, or that gives a member twice, is refused, so that the arguments never add to the head or
// take its place. The origin and the two labels never come from it: the web view reports them.
#pragma once

#include "platform/core/app/backend.hpp"
#include "platform/core/app/host_handle.hpp"
#include "platform/core/app/services/image_limits.hpp"
#include "platform/core/permissions/authority.hpp"
#include "platform/core/permissions/call_key.hpp"
#include "platform/core/permissions/origin.hpp"

#include <cstddef>
#include <functional>
#include <memory>

namespace desk {

class BridgeDispatcher {
  public:
    // Runs a checked call's operation away from the main thread.
    using Executor = std::function<void(std::function<void()>)>;

    BridgeDispatcher(std::shared_ptr<const PermissionAuthority> authority, CallKey call_key,
                     OriginRule origin_rule, Executor executor);

    // Levels of arrays and objects a message may have, the message object itself included.
    static constexpr std::size_t max_depth = 32;
    // Bytes a message's JSON may have. Pictures travel as bytes beside it, yet a page may still
    // send the largest picture the host keeps as an array of numbers (up to four characters a
    // byte). A longer message is refused, and only its first key_prefix bytes are read, for the
    // call key that decides whether it is answered at all.
    static constexpr std::size_t max_message_size =
        4 * MAX_IMAGE_RGBA_BYTES + (std::size_t(1) << 20);
    static constexpr std::size_t key_prefix = 1024;
    static_assert(MAX_BRIDGE_BYTES >= MAX_IMAGE_RGBA_BYTES &&
                  MAX_BRIDGE_BYTES >= MAX_ENCODED_IMAGE_BYTES);

    const CallKey& call_key() const { return call_key_; }

    // Checks and routes one call, away from the main thread but for a look at its size. The
    // call key is looked at before anything else: a message without the right one is dropped,
    // whatever it holds. A dropped call's `reply` is released without being called (the web view
    // must not make that an answer the page sees); every other call's `reply` is called exactly
    // once, from any thread.
    //
    // The call's key is the message's first "key" member, read as far as the message can be
    // read: a key that only comes after broken JSON, after nesting deeper than max_depth or after
    // the arguments is not found, and the call is dropped; in a message over max_message_size, a
    // key that comes after its first key_prefix bytes is not found either. The page's bridge
    // sends the key first, so its calls always get their answer. A call with the right key that
    // fails before it takes the bytes its head names lets go of them at once.
    void dispatch(const HostHandle& app, BridgeMessage message, BridgeReply reply);

  private:
    std::shared_ptr<const PermissionAuthority> authority_;
    CallKey call_key_;
    OriginRule origin_rule_;
    Executor executor_;
};

} // namespace desk
