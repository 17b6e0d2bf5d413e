// The sending end on Linux: finds a running instance's receiver socket and delivers one frame
// to it, answered by one result word.
#pragma once

#include "platform/core/single_instance/instance_system.hpp"

#include <filesystem>
#include <memory>

namespace desk::single_instance {

// The receiver listening at `path`, or nullptr when nobody listens there (no socket, one left
// behind by an instance that has ended) or when the listener is not this user's process.
std::unique_ptr<Receiver> find_socket_receiver(const std::filesystem::path& path);

} // namespace desk::single_instance
