// The first-paint probe (first_paint_probe.js) for test and benchmark builds: the page reports
// its first frame, and the moment it arrived is kept.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace desk::gtk {

std::string_view first_paint_probe_script();

// Injects the probe into every page of `content` and calls `reached` with the CLOCK_MONOTONIC
// time in nanoseconds when the page reports its first frame.
void attach_first_paint_probe(WebKitUserContentManager* content,
                              std::function<void(std::int64_t)> reached);

std::int64_t monotonic_now_ns();

} // namespace desk::gtk
