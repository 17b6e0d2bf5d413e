// A service plugged into the application: it sets itself up during the build, sees every event
// of the loop, and may answer the page's calls under its identifier.
#pragma once

#include "platform/core/app/command.hpp"
#include "platform/core/app/events.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace desk {

class HostHandle;

// What a service's set-up lets the build do next.
enum class SetupFlow {
    Continue,
    // The process has nothing more to do (another instance took over): the build stops and
    // the process ends with code 0, before any window exists.
    EndProcess,
};

class Service {
  public:
    virtual ~Service() = default;

    // The identifier in the page's command keys ("window", "autostart"); empty when the service
    // answers no call.
    virtual std::string_view identifier() const = 0;

    // Called once during the build, in registration order; an error stops the build.
    virtual std::expected<SetupFlow, std::string> setup(const HostHandle&) {
        return SetupFlow::Continue;
    }

    // Every event of the loop, on the main thread, after the framework's own handling and before
    // the loop callback; the ExitEvent included.
    virtual void on_event(const HostHandle&, const RunEvent&) {}

    // One of the page's calls that passed the permission check, on a page-call thread.
    // Nothing: the service has no such operation.
    virtual std::optional<CommandResult> handle(const HostHandle&, const CommandCall&) {
        return std::nullopt;
    }
};

} // namespace desk
