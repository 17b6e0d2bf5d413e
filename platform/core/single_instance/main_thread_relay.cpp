#include "platform/core/single_instance/main_thread_relay.hpp"

#include "platform/core/app/app_core.hpp"

namespace desk::single_instance {

struct MainThreadRelay::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    // Weak, so that the relay, which the application's own services hold, never keeps the
    // application alive.
    std::weak_ptr<detail::AppCore> app;
    SecondLaunchCallback callback;
};

MainThreadRelay::MainThreadRelay(const HostHandle& app, SecondLaunchCallback callback)
    : state_(std::make_shared<State>()) {
    state_->app = app.core().weak_from_this();
    state_->callback = std::move(callback);
}

bool MainThreadRelay::deliver(SecondLaunch launch) const {
    struct Delivery {
        bool finished = false;
        bool ran = false;
    };
    auto delivery = std::make_shared<Delivery>();
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed)
            return false;
    }
    auto core = state_->app.lock();
    if (!core)
        return false;
    // The handle is dropped before the wait: a waiting thread must not keep the application
    // alive, or the application's end, which closes the relay, could never come.
    HostHandle(std::move(core))
        .run_on_main_thread([state = state_, delivery, launch = std::move(launch)]() mutable {
            // Marks the delivery finished however the callback ends, so the receiving thread
            // is never left waiting for a turn that already passed.
            struct MarkFinished {
                State& state;
                Delivery& delivery;
                ~MarkFinished() {
                    std::lock_guard lock(state.mutex);
                    delivery.finished = true;
                    state.changed.notify_all();
                }
            } mark{*state, *delivery};
            // close() runs on this same thread, so the relay cannot close during the callback.
            SecondLaunchCallback callback;
            std::shared_ptr<detail::AppCore> app;
            {
                std::lock_guard lock(state->mutex);
                if (state->closed)
                    return;
                callback = state->callback;
                app = state->app.lock();
                delivery->ran = app && callback;
            }
            if (delivery->ran)
                callback(HostHandle(std::move(app)), std::move(launch.arguments),
                         std::move(launch.working_directory));
        });
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return delivery->finished || state_->closed; });
    return delivery->ran;
}

void MainThreadRelay::close() {
    SecondLaunchCallback released;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        released = std::move(state_->callback);
        state_->app.reset();
    }
    state_->changed.notify_all();
}

} // namespace desk::single_instance
