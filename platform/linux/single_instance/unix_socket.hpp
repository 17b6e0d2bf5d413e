// The pieces both ends of the receiver's Unix socket use: its address, the check of the peer's
// user, and reads and writes on a non-blocking socket that give up at a deadline.
#pragma once

#include "platform/linux/process/unique_fd.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>

namespace desk::single_instance {

using SteadyClock = std::chrono::steady_clock;

// The address of the socket at a path, whatever the length of the folder it is in. A socket
// address holds little more than 100 bytes, and the folders it may live in (the runtime folder,
// a cache folder, a host name, a display's folder) have no such bound. When the whole path does
// not fit, the folder is reached through a descriptor of it held open here, and the address
// only names that descriptor and the file: "/proc/self/fd/<n>/<name>". Only a file name too
// long for that is an error.
class SocketAddress {
  public:
    static std::expected<SocketAddress, std::string> of(const std::filesystem::path& path);

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t size() const { return sizeof(address_); }
    // The text of the address, for messages.
    std::string text() const { return address_.sun_path; }

  private:
    posix::UniqueFd folder_;
    sockaddr_un address_{};
};

// Whether the process at the other end of a connected socket runs as this process's user,
// as the kernel recorded it at connection time.
bool peer_is_same_user(int fd);

void set_non_blocking(int fd);

// Writes all of `bytes`, waiting for room as needed, until `deadline`.
std::expected<void, std::string> write_all(int fd, std::string_view bytes,
                                           SteadyClock::time_point deadline);

// Reads what is there, up to the buffer's size, waiting for it until `deadline` or until
// `stop` (a descriptor, -1 for none) becomes readable. 0 means the other end has closed.
std::expected<std::size_t, std::string> read_some(int fd, std::span<char> buffer,
                                                  SteadyClock::time_point deadline, int stop = -1);

} // namespace desk::single_instance
