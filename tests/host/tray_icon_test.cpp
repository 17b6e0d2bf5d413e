// Tray icons on a real display: every picture a description can hold, usable or not, leaves
// GTK with nothing to complain about. Run under a private X server (with_display.sh).
#include "platform/linux/gtk/tray_icon.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<int> complaints = 0;

// Counts GLib's criticals and warnings from every domain, and shows them.
void count_complaint(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
        ++complaints;
    g_log_default_handler(domain, level, message, nullptr);
}

struct NoListener final : desk::LoopListener {
    void on_window_event(const std::string&, const desk::WindowEvent&) override {}
    void on_tray_event(const std::string&, const desk::TrayEvent&) override {}
    void on_menu_choice(const std::string&, const desk::MenuChoice&) override {}
    void on_quit_message() override {}
};

TEST(TrayIcon, APictureThatCannotBeShownLeavesTheIconBlankWithoutComplaint) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under with_display.sh";
    g_log_set_default_handler(count_complaint, nullptr);
    const desk::Image usable{{255, 0, 0, 255}, 1, 1};
    struct Case {
        const char* name;
        std::optional<desk::Image> icon;
    };
    const Case cases[] = {
        {"NoPicture", std::nullopt},
        {"TooFewBytes", desk::Image{{1, 2, 3}, 1, 1}},
        {"NoPixels", desk::Image{{}, 0, 0}},
        {"Usable", usable},
    };
    NoListener listener;
    for (const auto& first : cases) {
        desk::TrayIconDescription description;
        description.id = "t";
        description.icon = first.icon;
        desk::gtk::TrayIcon icon(description, listener);
        for (const auto& then : cases) {
            description.icon = then.icon;
            icon.update(description);
            while (gtk_events_pending())
                gtk_main_iteration();
            EXPECT_EQ(complaints.exchange(0), 0) << first.name << " then " << then.name;
        }
    }
}

} // namespace
