// The pieces both ends of the receiver's Unix socket use: its address, the check of the peer's
// user, and reads and writes on a non-blocking socket that give up at a deadline.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/un.h>

namespace desk::single_instance {

using SteadyClock = std::chrono::steady_clock;

// The socket address for a path; an error when the path does not fit in one.
std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path);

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
