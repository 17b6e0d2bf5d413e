#include "platform/core/app/testing/fake_window.hpp"

namespace desk::testing {

FakeWindow::FakeWindow(std::string label, bool visible, LoopListener* listener)
    : label_(std::move(label)), listener_(listener), visible_(visible) {}

void FakeWindow::fail(std::set<std::string> operations) {
    std::lock_guard lock(mutex_);
    failing_ = std::move(operations);
}

std::vector<std::string> FakeWindow::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

WindowValue<std::vector<Monitor>> FakeWindow::available_monitors() const {
    std::lock_guard lock(mutex_);
    return monitors_;
}

void FakeWindow::set_monitors(std::vector<Monitor> monitors) {
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
}

void FakeWindow::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

bool FakeWindow::visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
}

bool FakeWindow::minimized() const {
    std::lock_guard lock(mutex_);
    return minimized_;
}

bool FakeWindow::focused() const {
    std::lock_guard lock(mutex_);
    return focused_;
}

bool FakeWindow::destroyed() const {
    std::lock_guard lock(mutex_);
    return destroyed_;
}

namespace {
// Runs the change only when the operation succeeded.
template <class F> WindowResult when_done(WindowResult recorded, F&& change) {
    if (recorded)
        change();
    return recorded;
}
} // namespace

WindowResult FakeWindow::record(const std::string& operation) {
    calls_.push_back(operation);
    if (destroyed_)
        return std::unexpected(std::string("the window has been destroyed"));
    if (failing_.contains(operation))
        return std::unexpected(operation + " failed");
    return {};
}

WindowResult FakeWindow::show() {
    std::lock_guard lock(mutex_);
    return when_done(record("show"), [&] { visible_ = true; });
}

WindowResult FakeWindow::hide() {
    std::lock_guard lock(mutex_);
    return when_done(record("hide"), [&] {
        visible_ = false;
        focused_ = false;
    });
}

WindowResult FakeWindow::minimize() {
    std::lock_guard lock(mutex_);
    return when_done(record("minimize"), [&] {
        minimized_ = true;
        focused_ = false;
    });
}

WindowResult FakeWindow::unminimize() {
    std::lock_guard lock(mutex_);
    return when_done(record("unminimize"), [&] { minimized_ = false; });
}

WindowResult FakeWindow::set_focus() {
    std::lock_guard lock(mutex_);
    return when_done(record("set_focus"), [&] {
        // Like a real window manager: only a visible, restored window takes the focus.
        if (visible_ && !minimized_)
            focused_ = true;
    });
}

WindowResult FakeWindow::start_dragging() {
    std::lock_guard lock(mutex_);
    return record("start_dragging");
}

WindowResult FakeWindow::toggle_maximize() {
    std::lock_guard lock(mutex_);
    return when_done(record("toggle_maximize"), [&] { maximized_ = !maximized_; });
}

WindowResult FakeWindow::toggle_devtools() {
    std::lock_guard lock(mutex_);
    return record("toggle_devtools");
}

WindowResult FakeWindow::evaluate_script(std::string script) {
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
    return {};
}

std::vector<std::string> FakeWindow::scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
}

WindowResult FakeWindow::close() {
    {
        std::lock_guard lock(mutex_);
        if (auto recorded = record("close"); !recorded)
            return recorded;
    }
    CloseRequest request;
    if (listener_)
        listener_->on_window_event(label_, request);
    if (request.is_prevented())
        return {};
    {
        std::lock_guard lock(mutex_);
        destroyed_ = true;
        visible_ = false;
    }
    if (listener_)
        listener_->on_window_event(label_, WindowDestroyed{});
    return {};
}

WindowValue<bool> FakeWindow::is_visible() const {
    return visible();
}
WindowValue<bool> FakeWindow::is_minimized() const {
    return minimized();
}
WindowValue<bool> FakeWindow::is_focused() const {
    return focused();
}
WindowValue<bool> FakeWindow::is_maximized() const {
    std::lock_guard lock(mutex_);
    return maximized_;
}

} // namespace desk::testing
