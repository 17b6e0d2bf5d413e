/*
 * Turns a launch into the "|"-separated, NUL-terminated payload and reads one back. Bytes are
 * counted against the limit, so the directory is either kept whole or dropped, and arguments are
 * cut from the end.
 */
#include "platform/core/single_instance/launch_payload.hpp"

#include "platform/core/files/utf8.hpp"

namespace desk::single_instance {

namespace {

constexpr char SEPARATOR = '|';

} // namespace

std::string format_payload(std::string_view working_directory,
                           std::span<const std::string> arguments, std::size_t limit) {
    // Room for the terminating NUL is kept back from the start.
    const std::size_t room = limit == 0 ? 0 : limit - 1;
    std::string payload = files::utf8_lossy(working_directory);
    // When the directory plus the separator would not fit, the directory is dropped whole and the
    // payload starts with a bare "|".
    if (payload.size() + 1 > room)
        payload.clear();
    payload += SEPARATOR;
    bool first = true;
    for (const auto& argument : arguments) {
        std::string text = files::utf8_lossy(argument);
        const std::size_t added = (first ? 0 : 1) + text.size();
        // The loop stops at the first argument that does not fit, so shorter arguments after it
        // are lost too. For example, with limit 10 (room 9), "|ab|cd" is 6 bytes, adding "efgh"
        // would make 11, and the result is "|ab|cd" plus the NUL.
        if (payload.size() + added > room)
            break;
        if (!first)
            payload += SEPARATOR;
        payload += text;
        first = false;
    }
    payload += '\0';
    return payload;
}

SecondLaunch parse_payload(std::string_view bytes) {
    if (auto end = bytes.find('\0'); end != std::string_view::npos)
        bytes = bytes.substr(0, end);
    const std::string text = files::utf8_lossy(bytes);
    const std::string_view view(text);

    SecondLaunch launch;
    auto cut = view.find(SEPARATOR);
    launch.working_directory = std::string(view.substr(0, cut));
    // Each separator starts a new argument, so "d|a|" gives the directory "d" and the arguments
    // "a" and "".
    while (cut != std::string_view::npos) {
        const auto start = cut + 1;
        cut = view.find(SEPARATOR, start);
        launch.arguments.emplace_back(
            view.substr(start, cut == std::string_view::npos ? cut : cut - start));
    }
    return launch;
}

} // namespace desk::single_instance
