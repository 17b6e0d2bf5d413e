// The logging facade: levels, a process-wide maximum level, one installed logger,
// and the calls that form a record's message only when its level is enabled.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <string_view>
#include <utility>

namespace desk::log {

// From the most to the least severe.
enum class Level : int { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// The most verbose level let through; Off lets nothing through.
enum class LevelFilter : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// Process-wide. Off until a logging service is set up.
void set_max_level(LevelFilter filter) noexcept;
LevelFilter max_level() noexcept;

// True when a record of this level passes the process-wide maximum level.
bool enabled(Level level) noexcept;

// "ERROR", "WARN", "INFO", "DEBUG" or "TRACE".
std::string_view level_name(Level level);

// A record as a logger receives it; the views live as long as the call to Logger::log.
struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
};

class Logger {
  public:
    virtual ~Logger() = default;
    // Called on the thread that made the record, possibly from many threads at once.
    virtual void log(const Record& record) = 0;
};

// Installs the process's logger; null drops every record. Records in flight on other threads
// finish with the logger they started with, and a replaced logger is released once each thread
// that used it has made another record or ended.
void set_logger(std::shared_ptr<Logger> logger);

// Hands an already formed record to the installed logger, whatever the maximum level.
void dispatch(const Record& record);

namespace detail {
// Formats into a small stack buffer and dispatches; only called once the level is enabled.
void log_formatted(Level level, std::string_view target, fmt::string_view format,
                   fmt::format_args args);
} // namespace detail

// The message is formed only after the level test: a disabled record calls no formatter.
template <class... A>
void log(Level level, std::string_view target, fmt::format_string<A...> format, A&&... args) {
    if (!enabled(level))
        return;
    detail::log_formatted(level, target, fmt::string_view(format), fmt::make_format_args(args...));
}

template <class... A>
void error(std::string_view target, fmt::format_string<A...> format, A&&... args) {
    log(Level::Error, target, format, std::forward<A>(args)...);
}

template <class... A>
void warn(std::string_view target, fmt::format_string<A...> format, A&&... args) {
    log(Level::Warn, target, format, std::forward<A>(args)...);
}

template <class... A>
void info(std::string_view target, fmt::format_string<A...> format, A&&... args) {
    log(Level::Info, target, format, std::forward<A>(args)...);
}

template <class... A>
void debug(std::string_view target, fmt::format_string<A...> format, A&&... args) {
    log(Level::Debug, target, format, std::forward<A>(args)...);
}

template <class... A>
void trace(std::string_view target, fmt::format_string<A...> format, A&&... args) {
    log(Level::Trace, target, format, std::forward<A>(args)...);
}

} // namespace desk::log
