#include "platform/linux/single_instance/linux_instance_system.hpp"

#include "platform/core/single_instance/single_instance_service.hpp"
#include "platform/linux/single_instance/file_mutex.hpp"
#include "platform/linux/single_instance/socket_sender.hpp"

#include <fstream>
#include <iterator>

namespace desk::single_instance {

namespace {

// Why each place refused, one after the other.
void add_reason(std::string& reasons, const std::string& reason) {
    reasons += (reasons.empty() ? "" : "; ") + reason;
}

// The receiver with the guard of its place, when that is not the launch's own guard; the
// receiver goes first, so that a new first instance never has its fresh receiver removed.
class ReceiverWithGuard final : public Held {
  public:
    ReceiverWithGuard(std::unique_ptr<Held> receiver, std::unique_ptr<Held> guard)
        : guard_(std::move(guard)), receiver_(std::move(receiver)) {}

  private:
    std::unique_ptr<Held> guard_;
    std::unique_ptr<Held> receiver_;
};

} // namespace

LinuxInstanceSystem::LinuxInstanceSystem(std::vector<SessionPlace> places,
                                         SocketReceiver::Limits limits)
    : places_(std::move(places)), limits_(limits) {}

LinuxInstanceSystem::LinuxInstanceSystem(
    std::expected<std::filesystem::path, std::string> directory, SocketReceiver::Limits limits)
    : LinuxInstanceSystem(std::vector{SessionPlace{std::move(directory), false, {}}}, limits) {}

std::string LinuxInstanceSystem::socket_name(const std::string& window_class,
                                             const std::string& window_title) {
    return window_class + "+" + window_title;
}

bool LinuxInstanceSystem::held_from(std::size_t first) const {
    for (std::size_t n = first; n < places_.size(); ++n) {
        auto folder = open_place(places_[n], Making::LookOnly);
        if (folder && file_mutex_is_held(*folder / mutex_name_))
            return true;
    }
    return false;
}

Claim LinuxInstanceSystem::claim(const std::string& mutex_name) {
    mutex_name_ = mutex_name;
    std::string refused;
    for (std::size_t n = 0; n < places_.size(); ++n) {
        auto folder = open_place(places_[n], Making::Make);
        if (!folder) {
            add_reason(refused, folder.error());
            continue;
        }
        auto claim = claim_file_mutex(*folder / mutex_name);
        if (claim.state == ClaimState::Failed) {
            add_reason(refused, claim.error);
            continue;
        }
        claimed_ = n;
        // An instance that started while this place could hold nothing keeps its guard in a
        // later one: it is the session's instance, and this launch lets go of what it took.
        if (claim.state == ClaimState::Created && held_from(n + 1))
            return Claim{ClaimState::AlreadyExists, nullptr, {}};
        return claim;
    }
    return Claim{ClaimState::Failed, nullptr, refused};
}

std::unique_ptr<Receiver> LinuxInstanceSystem::find(const std::string& window_class,
                                                    const std::string& window_title) {
    for (const auto& place : places_) {
        auto folder = open_place(place, Making::LookOnly);
        if (!folder)
            continue;
        if (auto found = find_socket_receiver(*folder / socket_name(window_class, window_title)))
            return found;
    }
    return nullptr;
}

std::expected<std::unique_ptr<Held>, std::string>
LinuxInstanceSystem::listen(const std::string& window_class, const std::string& window_title,
                            LaunchSink sink) {
    std::string refused;
    for (std::size_t n = claimed_.value_or(0); n < places_.size(); ++n) {
        auto folder = open_place(places_[n], Making::Make);
        if (!folder) {
            add_reason(refused, folder.error());
            continue;
        }
        // A receiver past the launch's own guard is guarded where it is, so that a launch that
        // meets no guard before it still meets this one.
        std::unique_ptr<Held> guard;
        if (claimed_ && n != *claimed_) {
            auto claim = claim_file_mutex(*folder / mutex_name_);
            if (claim.state != ClaimState::Created) {
                add_reason(refused, claim.state == ClaimState::Failed
                                        ? claim.error
                                        : folder->string() + " is another instance's");
                continue;
            }
            guard = std::move(claim.handle);
        }
        auto receiver =
            SocketReceiver::open(*folder / socket_name(window_class, window_title), sink, limits_);
        if (!receiver) {
            add_reason(refused, receiver.error());
            continue;
        }
        return std::unique_ptr<Held>(
            std::make_unique<ReceiverWithGuard>(std::move(*receiver), std::move(guard)));
    }
    if (refused.empty())
        refused = "no folder can hold the receiver";
    return std::unexpected(refused);
}

std::string LinuxInstanceSystem::current_directory() {
    std::error_code ec;
    auto current = std::filesystem::current_path(ec);
    return ec ? std::string() : current.string();
}

std::vector<std::string> LinuxInstanceSystem::arguments() {
    // The kernel's copy of the command line: the arguments as given, separated by NULs.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::unique_ptr<SingleInstanceService>
SingleInstanceService::on_this_platform(SecondLaunchCallback callback) {
    return std::make_unique<SingleInstanceService>(
        std::make_shared<LinuxInstanceSystem>(session_places()), std::move(callback));
}

} // namespace desk::single_instance
