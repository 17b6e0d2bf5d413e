// The two ways a start-up entry names the program it starts and its arguments: the Windows
// command line a "Run" value holds, and the Exec key of a desktop entry.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desk::registry {

using Argv = std::vector<std::string>;

// Reads a command line as Windows does, minus its guesswork. A program in double quotes ends at
// the next quote. An unquoted program is the longest part before a blank (or the whole text)
// that `is_program` accepts, so a path with blanks in it is found whole and a shorter path
// that happens to exist never stands in for it; failing that, the first word. The arguments
// then follow the C runtime's rules for blanks, quotes and backslashes.
Argv split_command_line(std::string_view command,
                        const std::function<bool(std::string_view)>& is_program);

// The command line that `split_command_line` reads back as `argv` when `is_program` accepts
// exactly argv[0]: the program unquoted, as the "Run" value writes it, and each argument quoted
// where the C runtime's rules need it.
std::string join_command_line(const Argv& argv);

// The Exec value of a desktop entry starting `argv`: each argument in double quotes where the
// Desktop Entry rules reserve one of its characters, and every '%' doubled. GLib looks the
// program up before it turns "%%" into '%', so a program whose path holds a '%' is started
// through `/bin/sh -c 'exec "$0" "$@"'`, which hands it its arguments unchanged.
std::string desktop_exec(const Argv& argv);

// What a desktop session starts for an Exec value: field codes expanded as for a launch with
// no files ("%%" gives '%'; %c, %k and %i, which this layer never writes, give nothing), then
// the quoting removed, and the shell that `desktop_exec` may put first taken away. Nothing when
// the value cannot be read or names no program.
std::optional<Argv> parse_desktop_exec(std::string_view exec);

} // namespace desk::registry
