#include "platform/linux/gtk/main_thread.hpp"

#include <glib.h>

#include <memory>

namespace desk::gtk {

void MainThread::post(std::function<void()> work) const {
    using Work = std::function<void()>;
    // The idle source owns the work from here and releases it once it has run.
    auto boxed = std::make_unique<Work>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Work*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed.release(), [](gpointer data) { std::unique_ptr<Work>(static_cast<Work*>(data)); });
}

} // namespace desk::gtk
