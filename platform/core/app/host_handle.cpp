#include "platform/core/app/host_handle.hpp"

#include "platform/core/app/app_core.hpp"
#include "platform/core/app/fatal.hpp"

namespace desk {

HostHandle::HostHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

StateRegistry& HostHandle::state() const {
    return core_->state();
}

std::shared_ptr<Window> HostHandle::window(std::string_view label) const {
    return core_->window(label);
}

std::vector<std::shared_ptr<Window>> HostHandle::windows() const {
    return core_->windows();
}

const Paths& HostHandle::paths() const {
    return core_->paths();
}

const HostConfiguration& HostHandle::config() const {
    return core_->configuration();
}

const PackageIdentity& HostHandle::package_info() const {
    return core_->identity();
}

const std::optional<Image>& HostHandle::default_window_icon() const {
    return core_->icon();
}

ChildProcesses& HostHandle::processes() const {
    if (auto* facility = core_->processes())
        return *facility;
    fail_fatally("the application was built without the child-process facility");
}

AsyncRuntime& HostHandle::runtime() const {
    if (auto* runtime = core_->runtime())
        return *runtime;
    fail_fatally("the application was built without the asynchronous runtime");
}

void HostHandle::request_exit(int code) const {
    core_->request_exit(code);
}

void HostHandle::run_on_main_thread(std::function<void()> work) const {
    core_->post(std::move(work));
}

bool HostHandle::is_main_thread() const {
    return core_->is_main_thread();
}

} // namespace desk
