// The single-instance service's named objects on Linux, all in one session directory: the
// guard is a locked file named after the mutex, the receiver a Unix socket named after the
// hidden window's class and title.
#pragma once

#include "platform/core/single_instance/instance_system.hpp"
#include "platform/linux/single_instance/socket_receiver.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace desk::single_instance {

class LinuxInstanceSystem final : public InstanceSystem {
  public:
    // `directory` is where the objects live, or why there is no such place: then no guard can
    // be made (every launch runs as a first instance) and no receiver is found or made.
    explicit LinuxInstanceSystem(std::expected<std::filesystem::path, std::string> directory,
                                 SocketReceiver::Limits limits = {});

    Claim claim(const std::string& mutex_name) override;
    std::unique_ptr<Receiver> find(const std::string& window_class,
                                   const std::string& window_title) override;
    std::expected<std::unique_ptr<Held>, std::string> listen(const std::string& window_class,
                                                             const std::string& window_title,
                                                             LaunchSink sink) override;
    std::string current_directory() override;
    std::vector<std::string> arguments() override;

    // The socket's file name for a class and a title.
    static std::string socket_name(const std::string& window_class,
                                   const std::string& window_title);

  private:
    std::expected<std::filesystem::path, std::string> directory_;
    SocketReceiver::Limits limits_;
};

} // namespace desk::single_instance
