#include "platform/core/app/services/services.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>

namespace desk {

namespace {

// What the waiting caller and the main thread both see of one piece of work.
struct Handover {
    enum class Stage { Queued, Running, Done, Abandoned };
    std::mutex mutex;
    std::condition_variable changed;
    Stage stage = Stage::Queued;
    std::optional<CommandResult> answer;
};

CommandResult run_guarded(const std::function<CommandResult()>& work) {
    try {
        return work();
    } catch (const std::exception& fault) {
        return std::unexpected(std::string(fault.what()));
    }
}

std::string given_up(std::chrono::milliseconds limit) {
    return "the main thread did not take up the call within " + std::to_string(limit.count()) +
           " ms";
}

} // namespace

CommandResult answer_on_main(const HostHandle& app, const std::function<CommandResult()>& work,
                             std::chrono::milliseconds limit) {
    if (app.is_main_thread())
        return run_guarded(work);
    auto handover = std::make_shared<Handover>();
    // `work` is reached only while its caller still waits: an abandoned handover never runs it.
    app.run_on_main_thread([handover, &work] {
        {
            std::lock_guard lock(handover->mutex);
            if (handover->stage == Handover::Stage::Abandoned)
                return;
            handover->stage = Handover::Stage::Running;
        }
        CommandResult answer = run_guarded(work);
        std::lock_guard lock(handover->mutex);
        handover->answer = std::move(answer);
        handover->stage = Handover::Stage::Done;
        handover->changed.notify_all();
    });
    std::unique_lock lock(handover->mutex);
    auto done = [&] { return handover->stage == Handover::Stage::Done; };
    if (!handover->changed.wait_for(lock, limit, done)) {
        if (handover->stage == Handover::Stage::Queued) {
            handover->stage = Handover::Stage::Abandoned;
            return std::unexpected(given_up(limit));
        }
        // The main thread is running it now, and the work itself is short.
        handover->changed.wait(lock, done);
    }
    return std::move(*handover->answer);
}

} // namespace desk
