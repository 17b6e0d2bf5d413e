// The single-instance service: set up first during the build, it decides whether this process
// is the first instance of the application in the log-on session. A later launch hands its
// working directory and arguments to the first instance and the build ends with code 0; the
// first instance receives them on its main thread and passes them to the callback. A launch
// that runs without a working guard or receiver says so in one line on the standard error
// stream.
#pragma once

#include "platform/core/app/service.hpp"
#include "platform/core/single_instance/instance_system.hpp"
#include "platform/core/single_instance/main_thread_relay.hpp"

#include <chrono>
#include <memory>
#include <optional>

namespace desk::single_instance {

// How long a later launch waits for the running instance to take its message.
inline constexpr std::chrono::milliseconds SEND_LIMIT{10'000};

enum class Role {
    Deciding,  // not set up yet
    First,     // holds the guard (or could not make one) and receives later launches
    Forwarded, // handed over to the running instance; the process ends
    Unguarded, // the guard is held elsewhere but no receiver answers: runs as a full instance
               // that holds nothing and receives nothing
};

class SingleInstanceService final : public Service {
  public:
    SingleInstanceService(std::shared_ptr<InstanceSystem> system, SecondLaunchCallback callback);
    ~SingleInstanceService() override;

    // The service on this platform's own named objects; the platform layer defines it.
    static std::unique_ptr<SingleInstanceService> on_this_platform(SecondLaunchCallback callback);

    std::string_view identifier() const override { return {}; }
    std::expected<SetupFlow, std::string> setup(const HostHandle& app) override;
    // At the exit event, stops receiving and lets go of the guard, so that a launch from then
    // on becomes a new first instance while this one is still finishing.
    void on_event(const HostHandle& app, const RunEvent& event) override;

    Role role() const { return role_; }

  private:
    void forward(Receiver& receiver);
    void release();

    std::shared_ptr<InstanceSystem> system_;
    SecondLaunchCallback callback_;
    Role role_ = Role::Deciding;
    std::unique_ptr<Held> guard_;
    std::optional<MainThreadRelay> relay_;
    std::unique_ptr<Held> receiver_;
};

} // namespace desk::single_instance
