#include "platform/core/log/log.hpp"

#include <atomic>
#include <iterator>

namespace desk::log {
namespace {

std::atomic<int> max_level_value{static_cast<int>(LevelFilter::Off)};

// Function-local so that records made during static initialisation find it constructed.
std::atomic<std::shared_ptr<Logger>>& installed_logger() {
    static std::atomic<std::shared_ptr<Logger>> logger;
    return logger;
}

} // namespace

void set_max_level(LevelFilter filter) noexcept {
    max_level_value.store(static_cast<int>(filter), std::memory_order_relaxed);
}

LevelFilter max_level() noexcept {
    return static_cast<LevelFilter>(max_level_value.load(std::memory_order_relaxed));
}

bool enabled(Level level) noexcept {
    return static_cast<int>(level) <= max_level_value.load(std::memory_order_relaxed);
}

std::string_view level_name(Level level) {
    switch (level) {
    case Level::Error:
        return "ERROR";
    case Level::Warn:
        return "WARN";
    case Level::Info:
        return "INFO";
    case Level::Debug:
        return "DEBUG";
    case Level::Trace:
        return "TRACE";
    }
    return "TRACE";
}

void set_logger(std::shared_ptr<Logger> logger) {
    installed_logger().store(std::move(logger));
}

void dispatch(const Record& record) {
    // Holding a reference for the call lets another thread replace the logger meanwhile.
    if (const auto logger = installed_logger().load())
        logger->log(record);
}

namespace detail {

void log_formatted(Level level, std::string_view target, fmt::string_view format,
                   fmt::format_args args) {
    // Most messages fit the inline buffer, so forming one allocates nothing.
    fmt::memory_buffer message;
    fmt::vformat_to(std::back_inserter(message), format, args);
    dispatch(Record{level, target, std::string_view(message.data(), message.size())});
}

} // namespace detail
} // namespace desk::log
