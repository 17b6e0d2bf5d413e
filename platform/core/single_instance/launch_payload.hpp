// The text a later launch hands to the running instance: its working directory and its
// command-line arguments, "cwd|arg0|arg1…" followed by one NUL byte, in UTF-8. Nothing is
// escaped, so a "|" inside an argument reads as a separator on the receiving side.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace desk::single_instance {

// What a later launch carried.
struct SecondLaunch {
    std::string working_directory;
    std::vector<std::string> arguments; // the other launch's program name first

    bool operator==(const SecondLaunch&) const = default;
};

// The payload for a launch from `working_directory` with `arguments`, each made valid UTF-8
// (every ill-formed sequence becomes U+FFFD). The result, its NUL included, never exceeds
// `limit` bytes (at least 2, for "|" and the NUL): trailing arguments that would pass it are left
// out, so an unusually long command line still reaches the running instance, minus what does not
// fit.
std::string format_payload(std::string_view working_directory,
                           std::span<const std::string> arguments, std::size_t limit);

// Reads a received payload: the bytes up to the first NUL (all of them when there is none),
// decoded as UTF-8 with U+FFFD for ill-formed sequences, split at every "|". The first piece is
// the working directory and the rest the arguments; text without any "|" is all working
// directory with no arguments, and an empty last piece after a trailing "|" is kept.
SecondLaunch parse_payload(std::string_view bytes);

} // namespace desk::single_instance
