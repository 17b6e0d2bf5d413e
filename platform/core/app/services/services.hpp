// The framework's services, one per file.
#pragma once

#include "platform/core/app/host_handle.hpp"
#include "platform/core/app/service.hpp"
#include "platform/core/context/image.hpp"

#include <future>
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
// {rgba, width, height}.
std::expected<Image, std::string> image_argument(const HostHandle& app,
                                                 const boost::json::value& value);

// Runs `work` (giving std::expected<void, std::string>) on the main thread and waits for it;
// the page's calls run on worker threads, and windows, menus and tray icons live on the main one.
template <class F> CommandResult on_main(const HostHandle& app, F&& work) {
    auto finish = [](std::expected<void, std::string> done) -> CommandResult {
        if (!done)
            return std::unexpected(done.error());
        return boost::json::value(nullptr);
    };
    if (app.is_main_thread())
        return finish(work());
    auto task = std::make_shared<std::packaged_task<std::expected<void, std::string>()>>(
        std::forward<F>(work));
    auto result = task->get_future();
    app.run_on_main_thread([task] { (*task)(); });
    return finish(result.get());
}

} // namespace desk
