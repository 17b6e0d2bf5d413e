// The host's side of the page's script bridge: every call a web view hands over is checked
// (call key, origin, permission table) and routed to the service that handles it; its answer,
// or the refusal text, settles the page's promise.
//
// The page's message is a JSON object {"cmd": <command key>, "args": <record>, "key": <call key>}.
// The origin and the two labels never come from it: the web view reports them.
#pragma once

#include "platform/core/app/backend.hpp"
#include "platform/core/app/host_handle.hpp"
#include "platform/core/permissions/authority.hpp"
#include "platform/core/permissions/call_key.hpp"
#include "platform/core/permissions/origin.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace desk {

class BridgeDispatcher {
  public:
    // Runs a checked call's operation away from the main thread.
    using Executor = std::function<void(std::function<void()>)>;

    BridgeDispatcher(std::shared_ptr<const PermissionAuthority> authority, CallKey call_key,
                     OriginRule origin_rule, Executor executor);

    const CallKey& call_key() const { return call_key_; }

    // Checks and routes one call. `reply` is called exactly once, from any thread, except for a
    // call dropped for its call key: that one is never answered.
    void dispatch(const HostHandle& app, const BridgeMessage& message, BridgeReply reply);

  private:
    std::shared_ptr<const PermissionAuthority> authority_;
    CallKey call_key_;
    OriginRule origin_rule_;
    Executor executor_;
    // Dropped calls keep their reply for the application's life: releasing a reply would
    // settle the page's promise, and a dropped call must not be answered at all.
    std::mutex dropped_mutex_;
    std::vector<BridgeReply> dropped_;
};

} // namespace desk
