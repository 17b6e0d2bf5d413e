#include "platform/core/log/log.hpp"

#include <atomic>
#include <cstdint>

namespace desk::log {
namespace {

std::atomic<int> max_level_value{static_cast<int>(LevelFilter::Off)};

// Function-local so that records made during static initialisation find it constructed.
std::atomic<std::shared_ptr<Logger>>& installed_logger() {
    static std::atomic<std::shared_ptr<Logger>> logger;
    return logger;
}

// Bumped after each installation. Each thread keeps its own reference to the logger and
// reloads it only when this changes: loading the shared pointer itself on every record would
// cost more than the rest of the facade.
std::atomic<std::uint64_t> installations{0};

struct ThreadLogger {
    std::uint64_t installation = ~std::uint64_t{0};
    std::shared_ptr<Logger> logger;
};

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
    installations.fetch_add(1, std::memory_order_release);
}

void dispatch(const Record& record) {
    // The thread's own reference lets another thread replace the logger during the call.
    thread_local ThreadLogger current;
    if (const auto installation = installations.load(std::memory_order_acquire);
        installation != current.installation) {
        current.logger = installed_logger().load();
        current.installation = installation;
    }
    if (current.logger)
        current.logger->log(record);
}

namespace detail {

void log_formatted(Level level, std::string_view target, fmt::string_view format,
                   fmt::format_args args) {
    // Most messages fit the inline buffer, so forming one allocates nothing.
    fmt::memory_buffer message;
    fmt::vformat_to(fmt::appender(message), format, args);
    dispatch(Record{level, target, std::string_view(message.data(), message.size())});
}

} // namespace detail
} // namespace desk::log
