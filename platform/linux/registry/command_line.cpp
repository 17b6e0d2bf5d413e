/*
 * Converts between the two forms a start-up command takes. split_command_line and
 * join_command_line handle a "Run" value's Windows command line: the program is found through the
 * caller's is_program test, and the rest is read by split_arguments. desktop_exec and
 * parse_desktop_exec write and read a desktop entry's Exec value, and the reading is left to
 * GLib's shell parser once field codes are expanded. launchers_agree_on tests a single argument
 * and is called by nothing here. No state is kept between calls.
 */
#include "platform/linux/registry/command_line.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>

namespace desk::registry {
namespace {

// The shell earlier versions put before a program whose path held a '%'; the generator's
// reading of its "$0" broke it, but an entry written so still reads back as what it starts.
const std::array<std::string_view, 3> SHELL_PREFIX{"/bin/sh", "-c", "exec \"$0\" \"$@\""};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The C runtime's reading of the arguments after the program.
void split_arguments(std::string_view text, Argv& argv) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    for (;;) {
        while (i < n && is_blank(text[i]))
            ++i;
        if (i == n)
            return;
        std::string argument;
        bool quoted = false;
        while (i < n && (quoted || !is_blank(text[i]))) {
            // A run of backslashes counts only when a quote follows it: 2n backslashes give n and
            // the quote opens or closes quoting, 2n+1 give n and a literal quote, so \\\" yields
            // \".
            std::size_t backslashes = 0;
            while (i < n && text[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < n && text[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && i + 1 < n && text[i + 1] == '"') {
                    argument += '"'; // "" inside quotes is one quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, '\\');
                // When backslashes were taken, the character after them is left for the next pass,
                // where a blank outside quotes ends the argument.
                if (backslashes == 0 && i < n)
                    argument += text[i++];
            }
        }
        // Text of only "" still yields an argument, an empty one.
        argv.push_back(std::move(argument));
    }
}

std::string quote_argument(std::string_view argument) {
    // Only an empty argument or one holding a blank or a quote is wrapped in quotes.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(argument);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\'); // before the closing quote
    return out + '"';
}

} // namespace

Argv split_command_line(std::string_view command,
                        const std::function<bool(std::string_view)>& is_program) {
    while (!command.empty() && is_blank(command.front()))
        command.remove_prefix(1);
    Argv argv;
    std::size_t rest = 0;
    if (!command.empty() && command.front() == '"') {
        const std::size_t close = command.find('"', 1);
        // Without a closing quote the program runs to the end of the text and no arguments follow.
        argv.emplace_back(command.substr(1, close == std::string_view::npos ? close : close - 1));
        rest = close == std::string_view::npos ? command.size() : close + 1;
    } else {
        std::size_t end = command.size();
        std::size_t chosen = std::string_view::npos;
        // Tries the whole text first, then each shorter prefix that ends just before a blank, and
        // stops at the first one accepted.
        for (;;) {
            if (end > 0 && is_program(command.substr(0, end))) {
                chosen = end;
                break;
            }
            if (end == 0)
                break;
            do
                --end;
            while (end > 0 && !is_blank(command[end]));
        }
        // No prefix was accepted, so the program is the text up to the first blank.
        if (chosen == std::string_view::npos) {
            chosen = 0;
            while (chosen < command.size() && !is_blank(command[chosen]))
                ++chosen;
        }
        argv.emplace_back(command.substr(0, chosen));
        rest = chosen;
    }
    split_arguments(command.substr(rest), argv);
    return argv;
}

std::string join_command_line(const Argv& argv) {
    // An empty argv gives an empty string.
    std::string out = argv.empty() ? std::string() : argv.front();
    for (std::size_t i = 1; i < argv.size(); ++i)
        out += ' ' + quote_argument(argv[i]);
    return out;
}

bool launchers_agree_on(std::string_view argument) {
    return std::none_of(argument.begin(), argument.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 text is accepted.
        return b < 0x20 || b == 0x7F || c == '%' || c == '$' || c == '\\' || c == '"' || c == '`';
    });
}

std::string desktop_exec(const Argv& argv) {
    std::string out;
    for (const auto& argument : argv) {
        if (!out.empty())
            out += ' ';
        const bool reserved =
            argument.empty() ||
            argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
        if (reserved)
            out += '"';
        for (char c : argument) {
            if (reserved && (c == '"' || c == '`' || c == '$' || c == '\\'))
                out += '\\';
            out += c;
            // '%' is doubled inside quotes too, because field codes are expanded before the
            // quoting is removed; 50% is written 50%%.
            if (c == '%')
                out += '%';
        }
        if (reserved)
            out += '"';
    }
    return out;
}

std::optional<Argv> parse_desktop_exec(std::string_view exec) {
    std::string expanded;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        // A '%' at the very end has no code after it and is kept as it stands.
        if (exec[i] == '%' && i + 1 < exec.size()) {
            if (exec[++i] == '%')
                expanded += '%';
        } else {
            expanded += exec[i];
        }
    }
    int argc = 0;
    gchar** parsed = nullptr;
    // Fails on text the shell rules cannot read, such as an unmatched quote.
    if (!g_shell_parse_argv(expanded.c_str(), &argc, &parsed, nullptr))
        return std::nullopt;
    std::unique_ptr<gchar*, decltype(&g_strfreev)> owned(parsed, &g_strfreev);
    Argv argv(parsed, parsed + argc);
    // The prefix is removed only when a program follows it, so a bare prefix stays as the command.
    if (argv.size() > SHELL_PREFIX.size() &&
        std::equal(SHELL_PREFIX.begin(), SHELL_PREFIX.end(), argv.begin()))
        argv.erase(argv.begin(), argv.begin() + SHELL_PREFIX.size());
    if (argv.empty() || argv.front().empty())
        return std::nullopt;
    return argv;
}

} // namespace desk::registry
