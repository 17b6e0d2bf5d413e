#include "platform/core/single_instance/single_instance_service.hpp"

#include "platform/core/single_instance/instance_names.hpp"

#include <cstdio>

namespace desk::single_instance {

namespace {

// One line on the standard error stream, for whoever started the process to see: before the
// log exists, it is the only place to tell that the guard is not doing its work.
void say(const HostHandle& app, const std::string& text) {
    const auto& configuration = app.config();
    const std::string line =
        configuration.product_name.value_or(configuration.identifier) + ": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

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
        say(app, "another instance holds the single-instance guard but does not answer; this "
                 "launch runs as a full instance beside it");
        guard_ = std::move(claim.handle);
        callback_ = nullptr;
        role_ = Role::Unguarded;
        return SetupFlow::Continue;
    }

    // Created, or failed to create: either way this process goes on as the first instance.
    // Without a guard, or without a receiver, later launches run beside it: whoever started
    // this one is told so, once.
    if (claim.state == ClaimState::Failed)
        say(app, "runs without a single-instance guard, so later launches will each run as a "
                 "full instance: " +
                     claim.error);
    guard_ = std::move(claim.handle);
    relay_.emplace(app, std::move(callback_));
    auto receiver = system_->listen(
        names.window_class, names.window_title,
        [relay = &*relay_](SecondLaunch launch) { return relay->deliver(std::move(launch)); });
    if (receiver)
        receiver_ = std::move(*receiver);
    else if (claim.state != ClaimState::Failed)
        say(app, "later launches cannot reach this instance and will each run as a full "
                 "instance: " +
                     receiver.error());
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
