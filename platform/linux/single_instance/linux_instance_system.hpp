// The single-instance service's named objects on Linux, in the session's folder: the guard is
// a locked file named after the mutex, the receiver a Unix socket named after the hidden
// window's class and title.
//
// The folder is the first of the session's places (see session_places) that can hold the
// guard; the receiver goes to the first place from there on that can hold a socket, with a
// guard of its own beside it. A launch that finds the guard held looks for the receiver in
// every place, and one that takes the guard but finds it held in a later place (by an instance
// that started while the earlier place could hold nothing) hands over to that one.
#pragma once

#include "platform/core/single_instance/instance_system.hpp"
#include "platform/linux/single_instance/session_directory.hpp"
#include "platform/linux/single_instance/socket_receiver.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace desk::single_instance {

class LinuxInstanceSystem final : public InstanceSystem {
  public:
    explicit LinuxInstanceSystem(std::vector<SessionPlace> places,
                                 SocketReceiver::Limits limits = {});
    // One folder, used as it is; or why there is none: then no guard can be made (every launch
    // runs as a first instance) and no receiver is found or made.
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
    // Whether a place after `first` holds a guard that another process keeps.
    bool held_from(std::size_t first) const;

    std::vector<SessionPlace> places_;
    SocketReceiver::Limits limits_;
    std::string mutex_name_;
    // The place whose guard this launch took or found held.
    std::optional<std::size_t> claimed_;
};

} // namespace desk::single_instance
