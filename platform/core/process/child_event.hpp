// What a running child reports, in this order: its output lines as they come, then its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace desk {

// One line of the child's standard error stream, its line end included. A line over the
// facility's bound comes cut, without its end, with the count of the bytes left out.
struct StderrLine {
    std::string bytes;
    std::size_t cut = 0;
};

// One line of the child's standard output stream, its line end included. A line over the
// facility's bound comes cut, without its end, with the count of the bytes left out.
struct StdoutLine {
    std::string bytes;
    std::size_t cut = 0;
};

// A failed read of an output stream, or a failed wait for the child's end.
struct ChildError {
    std::string text;
};

// The child has ended and every line it wrote has been reported: what its output streams held
// when it ended. Processes it left behind may hold the streams open; what they write afterwards
// is not the child's and is not reported. A child that exited has its code. One ended by a
// signal (POSIX) has the signal, and the code a shell gives such an end, 128 plus the signal's
// number, so that every end carries a code as it does on Windows.
struct ChildExit {
    std::optional<std::int32_t> code;
    std::optional<std::int32_t> signal;
};

using ChildEvent = std::variant<StderrLine, StdoutLine, ChildError, ChildExit>;

} // namespace desk
