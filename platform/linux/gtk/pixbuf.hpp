// RGBA images as GdkPixbufs for window and tray icons.
#pragma once

#include "platform/core/context/image.hpp"
#include "platform/linux/gtk/gobject_ptr.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace desk::gtk {

// A pixbuf holding a copy of the pixels, or empty when the image is not usable (no pixels, or
// fewer bytes than its size says).
GObjectPtr<GdkPixbuf> pixbuf_from(const Image& image);

} // namespace desk::gtk
