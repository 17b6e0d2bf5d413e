#include "platform/linux/single_instance/linux_instance_system.hpp"

#include "platform/core/single_instance/single_instance_service.hpp"
#include "platform/linux/single_instance/file_mutex.hpp"
#include "platform/linux/single_instance/session_directory.hpp"
#include "platform/linux/single_instance/socket_sender.hpp"

#include <fstream>
#include <iterator>

namespace desk::single_instance {

LinuxInstanceSystem::LinuxInstanceSystem(
    std::expected<std::filesystem::path, std::string> directory, SocketReceiver::Limits limits)
    : directory_(std::move(directory)), limits_(limits) {}

std::string LinuxInstanceSystem::socket_name(const std::string& window_class,
                                             const std::string& window_title) {
    return window_class + "+" + window_title;
}

Claim LinuxInstanceSystem::claim(const std::string& mutex_name) {
    if (!directory_)
        return Claim{ClaimState::Failed, nullptr, directory_.error()};
    return claim_file_mutex(*directory_ / mutex_name);
}

std::unique_ptr<Receiver> LinuxInstanceSystem::find(const std::string& window_class,
                                                    const std::string& window_title) {
    if (!directory_)
        return nullptr;
    return find_socket_receiver(*directory_ / socket_name(window_class, window_title));
}

std::expected<std::unique_ptr<Held>, std::string>
LinuxInstanceSystem::listen(const std::string& window_class, const std::string& window_title,
                            LaunchSink sink) {
    if (!directory_)
        return std::unexpected(directory_.error());
    auto receiver = SocketReceiver::open(*directory_ / socket_name(window_class, window_title),
                                         std::move(sink), limits_);
    if (!receiver)
        return std::unexpected(receiver.error());
    return std::unique_ptr<Held>(std::move(*receiver));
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
        std::make_shared<LinuxInstanceSystem>(session_directory()), std::move(callback));
}

} // namespace desk::single_instance
