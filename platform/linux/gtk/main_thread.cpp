/*
 * Puts work on GLib's default main context. post queues it as an idle source and after queues it
 * as a timeout source, both at default priority. Each source runs the work once and then removes
 * itself.
 */
#include "platform/linux/gtk/main_thread.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace desk::gtk {

namespace {

// The source owns the work from here and releases it once it has run.
void add_source(guint delay_ms, std::function<void()> work) {
    using Work = std::function<void()>;
    auto boxed = std::make_unique<Work>(std::move(work));
    const auto run = [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
    };
    const auto release = [](gpointer data) { std::unique_ptr<Work>(static_cast<Work*>(data)); };
    if (delay_ms == 0)
        g_idle_add_full(G_PRIORITY_DEFAULT, run, boxed.release(), release);
    else
        g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, run, boxed.release(), release);
}

} // namespace

void MainThread::post(std::function<void()> work) const {
    add_source(0, std::move(work));
}

void MainThread::after(std::chrono::milliseconds delay, std::function<void()> work) const {
    // A zero or negative delay becomes 1 ms, so it never takes add_source's idle path. Delays
    // beyond guint's range are cut to G_MAXUINT.
    const auto millis = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 1, G_MAXUINT);
    add_source(static_cast<guint>(millis), std::move(work));
}

} // namespace desk::gtk
