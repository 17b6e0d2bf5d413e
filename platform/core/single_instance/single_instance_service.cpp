#include "platform/core/single_instance/single_instance_service.hpp"

#include "platform/core/single_instance/instance_names.hpp"

namespace desk::single_instance {

SingleInstanceService::SingleInstanceService(std::shared_ptr<InstanceSystem> system,
                                             SecondLaunchCallback callback)
    : system_(std::move(system)), callback_(std::move(callback)) {}

SingleInstanceService::~SingleInstanceService() {
    release();
}

std::expected<SetupFlow, std::string> SingleInstanceService::setup(const HostHandle& app) {
    const auto names = names_for(app.config().identifier);
    auto claim = system_->claim(names.mutex);

    if (claim.state == ClaimState::AlreadyExists) {
        if (auto receiver = system_->find(names.window_class, names.window_title)) {
            forward(*receiver);
            role_ = Role::Forwarded;
            return SetupFlow::EndProcess;
        }
        // Someone holds the guard but nobody answers: it is still starting, or it failed to
        // make its receiver. Running as a full instance beats leaving the user with nothing.
        // The open guard is kept to the end, as a handle to it would be; the callback is let go.
        guard_ = std::move(claim.handle);
        callback_ = nullptr;
        role_ = Role::Unguarded;
        return SetupFlow::Continue;
    }

    // Created, or failed to create: either way this process goes on as the first instance.
    guard_ = std::move(claim.handle);
    relay_.emplace(app, std::move(callback_));
    // A receiver that cannot be made goes unnoticed here: this instance runs all the same, and
    // later launches, finding nobody, run as unguarded instances.
    auto receiver = system_->listen(
        names.window_class, names.window_title,
        [relay = &*relay_](SecondLaunch launch) { return relay->deliver(std::move(launch)); });
    if (receiver)
        receiver_ = std::move(*receiver);
    role_ = Role::First;
    return SetupFlow::Continue;
}

void SingleInstanceService::forward(Receiver& receiver) {
    const auto arguments = system_->arguments();
    const auto payload = format_payload(system_->current_directory(), arguments, MAX_PAYLOAD_SIZE);
    // Whatever comes of it, answered, refused, failed or timed out, this launch is over.
    (void)receiver.send(encode_frame(SECOND_LAUNCH_TAG, payload), SEND_LIMIT);
}

void SingleInstanceService::on_event(const HostHandle&, const RunEvent& event) {
    if (std::holds_alternative<ExitEvent>(event))
        release();
}

void SingleInstanceService::release() {
    // Waiting deliveries are let go first, so the receiving thread can end; then the receiver
    // goes before the guard, so that a new first instance never has its fresh receiver
    // removed by this one.
    if (relay_)
        relay_->close();
    receiver_.reset();
    guard_.reset();
}

} // namespace desk::single_instance
