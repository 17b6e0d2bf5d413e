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

// Whether every common launcher reads `argument` alike once `desktop_exec` has written it: GLib,
// dex and systemd's autostart generator each read '%', '$', backslash, '"' and '`' their own way
// (dex keeps "%%" and every backslash inside quotes, the generator unescapes backslashes once
// more and passes "\$" on as it stands), and control characters have no written form at all.
bool launchers_agree_on(std::string_view argument);

// The Exec value of a desktop entry starting `argv`: each argument in double quotes where the
// Desktop Entry rules reserve one of its characters, and every '%' doubled. Only arguments that
// `launchers_agree_on` start the same program under every launcher.
std::string desktop_exec(const Argv& argv);

// What a desktop session starts for an Exec value: field codes expanded as for a launch with
// no files ("%%" gives '%'; %c, %k and %i, which this layer never writes, give nothing), then
// the quoting removed, and the shell that earlier versions put before a program whose path held
// a '%' taken away. Nothing when the value cannot be read or names no program.
std::optional<Argv> parse_desktop_exec(std::string_view exec);

} // namespace desk::registry
