// The framework's services, one per file.
#pragma once

#include "platform/core/app/host_handle.hpp"
#include "platform/core/app/service.hpp"
#include "platform/core/context/image.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace desk {

std::unique_ptr<Service> make_window_service();
std::unique_ptr<Service> make_webview_service();
std::unique_ptr<Service> make_app_service();
std::unique_ptr<Service> make_path_service();
std::unique_ptr<Service> make_event_service();
std::unique_ptr<Service> make_resources_service();
std::unique_ptr<Service> make_image_service();
std::unique_ptr<Service> make_menu_service();
std::unique_ptr<Service> make_tray_service();

// An image as a page gives it: an image's resource id, a file path, encoded bytes, or
// {rgba, width, height}; bytes as an array of numbers or as a block of the call's `blocks`.
std::expected<Image, std::string> image_argument(const HostHandle& app,
                                                 const boost::json::value& value,
                                                 const std::vector<ByteBlock>& blocks);

// How long a page call waits for the main thread to take up work it handed there. The main
// thread may be busy (stopping the engine at exit) or gone (the loop has ended); the call then
// gives up with an error rather than hold its thread.
inline constexpr std::chrono::milliseconds MAIN_THREAD_WAIT{10'000};

// Runs `work` on the main thread and gives its answer; the page's calls run on worker threads,
// and windows, menus and tray icons live on the main one. At once when already there. Work the
// main thread has not begun within `limit` never runs, so it may refer to the caller's frame;
// work it has begun is waited for.
CommandResult answer_on_main(const HostHandle& app, const std::function<CommandResult()>& work,
                             std::chrono::milliseconds limit = MAIN_THREAD_WAIT);

// The same for work that gives no value: the answer is null.
template <class F> CommandResult on_main(const HostHandle& app, F&& work) {
    return answer_on_main(app, [&]() -> CommandResult {
        std::expected<void, std::string> done = work();
        if (!done)
            return std::unexpected(done.error());
        return boost::json::value(nullptr);
    });
}

} // namespace desk
