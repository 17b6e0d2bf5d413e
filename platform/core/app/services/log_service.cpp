/*
 * Opens the file logger in the application's log directory during setup, and serves the page's
 * "write" operation by mapping the page's level number onto the logger's level.
 */
#include "platform/core/app/services/log_service.hpp"

#include "platform/core/app/host_handle.hpp"
#include "platform/core/app/services/json_args.hpp"

namespace desk {

LogService::LogService(log::FileLogService configuration)
    : configuration_(std::move(configuration)) {}

std::expected<SetupFlow, std::string> LogService::setup(const HostHandle& app) {
    auto directory = app.paths().app_log_dir();
    if (!directory)
        return std::unexpected("the log directory cannot be resolved: " + directory.error());
    auto logger = configuration_.setup(*directory);
    if (!logger)
        return std::unexpected(logger.error());
    // Keeping the logger here holds it for the service's lifetime.
    logger_ = std::move(*logger);
    return SetupFlow::Continue;
}

std::optional<CommandResult> LogService::handle(const HostHandle&, const CommandCall& call) {
    if (call.operation != "write")
        return std::nullopt;
    auto message = args::text(call.args, "message");
    if (!message)
        return std::unexpected(message.error());
    // Levels as the page numbers them: 1 trace up to 5 error.
    auto level_number = args::number(call.args, "level");
    log::Level level = log::Level::Info;
    // Levels map as 6 - n, so 1 becomes 5 and 5 becomes 1. A fraction such as 2.5 is truncated to
    // 2, giving 4. A missing or out-of-range level stays Info.
    if (level_number && *level_number >= 1 && *level_number <= 5)
        level = static_cast<log::Level>(6 - static_cast<int>(*level_number));
    // Without a string `location`, the record's target is "webview".
    auto target = args::optional_text(call.args, "location").value_or("webview");
    log::log(level, target, "{}", *message);
    return boost::json::value(nullptr);
}

} // namespace desk
