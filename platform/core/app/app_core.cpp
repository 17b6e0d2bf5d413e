/*
 * Keeps the application's windows and tray icons and routes the backend's events to services,
 * handlers and the loop callback. run marks the core Running, posts first_turn and then blocks in
 * the backend loop; first_turn creates the configured windows and runs the setup hook, then
 * dispatches ReadyEvent. An exit request is posted to the loop, and handling it records the code
 * and stops the loop, after which run dispatches ExitEvent, removes the trays and hides the
 * windows. Windows sit behind a mutex and can be looked up from any thread, while adding, changing
 * and removing a tray first checks for the main thread.
 */
#include "platform/core/app/app_core.hpp"

#include "platform/core/app/fatal.hpp"
#include "platform/core/log/log.hpp"

#include <boost/json/serialize.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace desk::detail {

namespace {

// A fault escaping a handler on the main thread ends the process like any fatal failure:
// the exit sequence does not run, as nothing about the program's state can be trusted.
template <class F> void guarded(F&& work) {
    try {
        work();
    } catch (const std::exception& fault) {
        fail_fatally(fault.what());
    } catch (...) {
        fail_fatally("unknown failure");
    }
}

} // namespace

AppCore::AppCore(Parts parts) : parts_(std::move(parts)) {
    // The backend is given this core before anything else runs, so it holds the core from the
    // start.
    parts_.backend->attach(*this);
}

AppCore::~AppCore() = default;

// An unknown label gives nullptr; the returned shared_ptr keeps the window alive even if it is
// erased from the map afterwards.
std::shared_ptr<Window> AppCore::window(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

// Copies the pointers under the lock, so callers such as clean_up can call into each window
// without holding the mutex.
std::vector<std::shared_ptr<Window>> AppCore::windows() const {
    std::lock_guard lock(windows_mutex_);
    std::vector<std::shared_ptr<Window>> all;
    for (const auto& [label, window] : windows_)
        all.push_back(window);
    return all;
}

std::expected<std::shared_ptr<Window>, std::string>
AppCore::create_window(const WindowDefinition& definition) {
    // A label already in use is refused before the backend is asked; without web_view_for, a
    // default WebViewSetup is used.
    if (window(definition.label))
        return std::unexpected("a window with the label `" + definition.label + "` already exists");
    WebViewSetup web =
        parts_.web_view_for ? parts_.web_view_for(*this, definition) : WebViewSetup{};
    auto created = parts_.backend->create_window(definition, std::move(web));
    if (created)
        add_window(*created);
    return created;
}

void AppCore::add_window(std::shared_ptr<Window> window) {
    std::lock_guard lock(windows_mutex_);
    // The label is read before the window is moved into the map, since the move would leave the
    // pointer empty.
    auto label = window->label();
    windows_.insert_or_assign(std::move(label), std::move(window));
}

std::expected<TrayIcon, std::string> AppCore::add_tray(TrayIconDescription description) {
    if (!is_main_thread())
        return std::unexpected(std::string("tray icons can only be built on the main thread"));
    if (phase_.load() == Phase::Ended)
        return std::unexpected(std::string("the application has ended"));
    // An empty id takes the next counter value ("1", then "2"); an explicit id equal to a
    // generated one is refused by the duplicate check.
    if (description.id.empty())
        description.id = std::to_string(++next_tray_id_);
    if (trays_.contains(description.id))
        return std::unexpected("a tray icon with the id `" + description.id + "` already exists");
    // The backend shows the icon first, so a backend failure leaves trays_ unchanged.
    if (auto shown = parts_.backend->create_tray(description); !shown)
        return std::unexpected(shown.error());
    std::string id = description.id;
    trays_.emplace(id, std::move(description));
    return TrayIcon(std::move(id));
}

std::expected<void, std::string> AppCore::update_tray(TrayIconDescription description) {
    if (!is_main_thread())
        return std::unexpected(std::string("tray icons can only be changed on the main thread"));
    auto found = trays_.find(description.id);
    if (found == trays_.end())
        return std::unexpected("no tray icon with the id `" + description.id + "`");
    // On a backend failure its error is returned and the old description stays stored.
    if (auto redrawn = parts_.backend->update_tray(description); !redrawn)
        return redrawn;
    found->second = std::move(description);
    return {};
}

std::expected<void, std::string> AppCore::remove_tray(const std::string& id) {
    if (!is_main_thread())
        return std::unexpected(std::string("tray icons can only be removed on the main thread"));
    // An unknown id returns an error without calling the backend.
    if (trays_.erase(id) == 0)
        return std::unexpected("no tray icon with the id `" + id + "`");
    parts_.backend->remove_tray(id);
    return {};
}

std::optional<TrayIconDescription> AppCore::tray(const std::string& id) const {
    auto found = trays_.find(id);
    if (found == trays_.end())
        return std::nullopt;
    return found->second;
}

void AppCore::set_menu_callback(const MenuNode& item, PageCallback callback) {
    std::lock_guard lock(menu_callbacks_mutex_);
    menu_callbacks_.insert_or_assign(&item, std::move(callback));
}

void AppCore::deliver_to_page(const PageCallback& callback, const boost::json::value& payload) {
    auto target = window(callback.webview);
    if (!target)
        return;
    // The page may have gone or been replaced: the bridge ignores an unknown callback.
    (void)target->evaluate_script("window.__DESK__ && window.__DESK__.__deliver(" +
                                  std::to_string(callback.callback) + ", " +
                                  boost::json::serialize(payload) + ");");
}

std::expected<SetupFlow, std::string> AppCore::set_up_services() {
    auto app = handle();
    // Services are set up in order; the first error or EndProcess is returned at once, and later
    // services are never set up.
    for (const auto& service : parts_.services) {
        auto flow = service->setup(app);
        if (!flow || *flow == SetupFlow::EndProcess)
            return flow;
    }
    return SetupFlow::Continue;
}

void AppCore::begin(LoopCallback callback) {
    callback_ = std::move(callback);
    phase_ = Phase::Running;
}

int AppCore::run(LoopCallback callback) {
    begin(std::move(callback));
    // Holding a handle keeps the core alive through the whole loop, whatever handlers drop.
    [[maybe_unused]] auto self = shared_from_this();
    post([this] { first_turn(); });
    parts_.backend->run_loop();
    // A setup failure returns FATAL_EXIT_CODE without an ExitEvent; a loop that stops with no exit
    // request ends with code 0.
    if (setup_failure_) {
        phase_ = Phase::Ended;
        return *setup_failure_;
    }
    int code = exit_code_.value_or(0);
    deliver_exit(code);
    return code;
}

bool AppCore::first_turn() {
    auto fail = [this](const std::string& text) {
        report_failure("Failed to setup app: " + text);
        setup_failure_ = FATAL_EXIT_CODE;
        phase_ = Phase::Ended;
        parts_.backend->stop_loop();
        return false;
    };
    // Windows with create unset are skipped; the first window that fails aborts setup, so neither
    // the setup hook nor ReadyEvent runs.
    for (const auto& definition : parts_.configuration.app.windows) {
        if (!definition.create)
            continue;
        if (auto created = create_window(definition); !created)
            return fail(created.error());
    }
    if (parts_.setup) {
        std::expected<void, std::string> outcome;
        // An exception from the hook is fatal through guarded, while an error it returns is only a
        // setup failure.
        guarded([&] { outcome = parts_.setup(handle()); });
        if (!outcome)
            return fail("error encountered during setup hook: " + outcome.error());
    }
    dispatch(ReadyEvent{});
    return true;
}

void AppCore::dispatch(const RunEvent& event) {
    auto app = handle();
    // Services see the event before the loop callback, all inside one guard, so a throwing service
    // ends the process before the callback runs.
    guarded([&] {
        for (const auto& service : parts_.services)
            service->on_event(app, event);
        if (callback_)
            callback_(app, event);
    });
}

void AppCore::request_exit(int code) {
    if (phase_.load() == Phase::Ended) {
        // Nothing is left to carry the request: end here, without the exit sequence.
        log::error("desk", "failed to request the application's exit: the event loop is gone");
        std::exit(code);
    }
    // Posted so the request is handled on the loop; once the first is handled the phase is
    // Exiting, and later requests are ignored.
    post([this, code] { handle_exit_request(code); });
}

void AppCore::handle_exit_request(int code) {
    if (phase_.load() != Phase::Running)
        return;
    dispatch(ExitRequestedEvent{code});
    // Nothing refuses an exit request: the loop ends once this turn is over.
    exit_code_ = code;
    // Exiting keeps further exit requests out while the loop winds down.
    phase_ = Phase::Exiting;
    parts_.backend->stop_loop();
}

void AppCore::post(std::function<void()> work) {
    parts_.backend->post(std::move(work));
}

bool AppCore::is_main_thread() const {
    return parts_.backend->is_main_thread();
}

std::optional<int> AppCore::exit_requested() const {
    return exit_code_;
}

void AppCore::deliver_exit(int code) {
    phase_ = Phase::Exiting;
    dispatch(ExitEvent{code});
    clean_up();
    phase_ = Phase::Ended;
}

void AppCore::clean_up() {
    // Each tray is removed from the backend before the map is cleared; windows are only hidden,
    // and a failed hide is ignored.
    for (const auto& [id, tray] : trays_)
        parts_.backend->remove_tray(id);
    trays_.clear();
    for (const auto& window : windows())
        (void)window->hide();
}

void AppCore::on_window_event(const std::string& label, const WindowEvent& event) {
    auto target = window(label);
    if (!target)
        return;
    guarded([&] {
        for (const auto& handler : parts_.window_handlers)
            handler(target, event);
    });
    dispatch(WindowEventRecord{label, event});
    // The window is erased only after the handlers and dispatch, so window(label) still finds it
    // while they run.
    if (std::holds_alternative<WindowDestroyed>(event)) {
        std::lock_guard lock(windows_mutex_);
        windows_.erase(label);
    }
}

void AppCore::on_tray_event(const std::string& tray_id, const TrayEvent& event) {
    auto found = trays_.find(tray_id);
    if (found == trays_.end())
        return;
    if (auto handler = found->second.on_tray_event) {
        auto app = handle();
        guarded([&] { handler(app, event); });
    }
    dispatch(event);
}

void AppCore::on_menu_choice(const std::string& tray_id, const MenuChoice& choice) {
    if (choice.item) {
        std::optional<PageCallback> page;
        {
            std::lock_guard lock(menu_callbacks_mutex_);
            // The page callback is looked up by the item's address and copied under the lock, then
            // delivered after the lock is released, with choice.id as a JSON string.
            if (auto found = menu_callbacks_.find(choice.item.get());
                found != menu_callbacks_.end())
                page = found->second;
        }
        if (page)
            deliver_to_page(*page, boost::json::string(choice.id));
    }
    auto found = trays_.find(tray_id);
    if (found != trays_.end() && found->second.on_menu_choice) {
        // The handler is copied first, so it survives even if the tray entry is erased while it
        // runs.
        auto handler = found->second.on_menu_choice;
        auto app = handle();
        guarded([&] { handler(app, choice); });
    }
    dispatch(choice);
}

void AppCore::on_quit_message() {
    // Handled at once rather than posted, with code 0, and ignored unless the core is Running.
    handle_exit_request(0);
}

} // namespace desk::detail
