#include "platform/core/app/testing/headless_host.hpp"

#include <deque>
#include <thread>

namespace desk::testing {

class HeadlessHost::Backend final : public desk::Backend {
  public:
    void attach(LoopListener& listener) override { listener_ = &listener; }

    std::expected<std::shared_ptr<desk::Window>, std::string>
    create_window(const WindowDefinition& definition, WebViewSetup) override {
        return std::make_shared<FakeWindow>(definition.label, definition.visible, listener_);
    }

    std::expected<void, std::string> create_tray(const TrayIconDescription& tray) override {
        trays_.insert_or_assign(tray.id, tray);
        return {};
    }

    std::expected<void, std::string> update_tray(const TrayIconDescription& tray) override {
        trays_.insert_or_assign(tray.id, tray);
        return {};
    }

    std::expected<void, std::string> set_window_menu(const std::string& label,
                                                     std::shared_ptr<MenuNode> menu) override {
        window_menus_.insert_or_assign(label, std::move(menu));
        return {};
    }

    std::expected<void, std::string> popup_menu(const std::string& label,
                                                std::shared_ptr<MenuNode> menu,
                                                std::optional<PhysicalPosition>) override {
        popups_.emplace_back(label, std::move(menu));
        return {};
    }

    // Without a display there is no decoder; tests give pixels instead.
    std::expected<Image, std::string> decode_image(std::span<const std::uint8_t>) override {
        return std::unexpected(std::string("no image decoder in a headless host"));
    }

    void remove_tray(const std::string& id) override {
        trays_.erase(id);
        removed_.push_back(id);
    }

    void run_loop() override { run_pending(); }
    void stop_loop() override { stopped_ = true; }

    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }

    bool is_main_thread() const override { return std::this_thread::get_id() == main_; }

    void run_pending() {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty())
                    return;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
        }
    }

    LoopListener* listener_ = nullptr;
    std::map<std::string, TrayIconDescription> trays_;
    std::vector<std::string> removed_;
    std::map<std::string, std::shared_ptr<MenuNode>> window_menus_;
    std::vector<std::pair<std::string, std::shared_ptr<MenuNode>>> popups_;
    bool stopped_ = false;

  private:
    std::thread::id main_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

HeadlessHost::HeadlessHost(HeadlessOptions options) {
    auto backend = std::make_unique<Backend>();
    backend_ = backend.get();
    HostConfiguration configuration;
    configuration.identifier = options.identifier;
    detail::AppCore::Parts parts{
        .configuration = std::move(configuration),
        .identity = {},
        .icon = std::move(options.icon),
        .backend = std::move(backend),
        .paths = Paths(options.identifier, std::move(options.environment)),
        .services = std::move(options.services),
        .setup = {},
        .window_handlers = std::move(options.window_handlers),
        .processes = std::move(options.processes),
        .runtime = std::move(options.runtime),
        .web_view_for = {},
    };
    core_ = std::make_shared<detail::AppCore>(std::move(parts));
    for (const auto& label : options.windows) {
        WindowDefinition definition;
        definition.label = label;
        definition.visible = false;
        (void)core_->create_window(definition);
    }
    core_->begin(std::move(options.callback));
}

HeadlessHost::~HeadlessHost() = default;

HostHandle HeadlessHost::handle() const {
    return core_->handle();
}

FakeWindow* HeadlessHost::window(const std::string& label) const {
    return dynamic_cast<FakeWindow*>(core_->window(label).get());
}

void HeadlessHost::run_pending() {
    backend_->run_pending();
}

std::optional<int> HeadlessHost::exit_requested() const {
    return core_->exit_requested();
}

void HeadlessHost::deliver_exit(int code) {
    core_->deliver_exit(code);
}

const std::map<std::string, TrayIconDescription>& HeadlessHost::trays() const {
    return backend_->trays_;
}

std::vector<std::string> HeadlessHost::removed_trays() const {
    return backend_->removed_;
}

namespace {
std::string first_or(const std::map<std::string, TrayIconDescription>& trays,
                     const std::string& id) {
    if (!id.empty() || trays.empty())
        return id;
    return trays.begin()->first;
}
} // namespace

void HeadlessHost::click_tray(const TrayEvent& event, const std::string& tray_id) {
    core_->on_tray_event(first_or(backend_->trays_, tray_id), event);
}

void HeadlessHost::choose_menu(const std::string& item_id, const std::string& tray_id) {
    core_->on_menu_choice(first_or(backend_->trays_, tray_id), MenuChoice{item_id});
}

void HeadlessHost::quit_message() {
    core_->on_quit_message();
}

} // namespace desk::testing
