// Carries second launches from the thread that receives them to the application's main thread
// and waits there for them to be handled, so a sender's wait covers the callback just as a
// window message's would. Closing it releases every waiting thread.
#pragma once

#include "platform/core/app/host_handle.hpp"
#include "platform/core/single_instance/launch_payload.hpp"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace desk::single_instance {

using SecondLaunchCallback = std::function<void(
    const HostHandle& app, std::vector<std::string> arguments, std::string working_directory)>;

class MainThreadRelay {
  public:
    MainThreadRelay(const HostHandle& app, SecondLaunchCallback callback);

    // Any thread but the main one: runs the callback with `launch` at the main loop's next
    // turn and returns true once it has run; false, without running it, once the relay is
    // closed or the application is gone.
    bool deliver(SecondLaunch launch) const;

    // Main thread: no callback runs from here on, and waiting deliveries return false. The
    // callback and the application are let go.
    void close();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace desk::single_instance
