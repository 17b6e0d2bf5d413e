// RGBA images as GdkPixbufs for window and tray icons.
#pragma once

#include "platform/core/context/image.hpp"
#include "platform/linux/gtk/gobject_ptr.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace desk::gtk {

// A pixbuf holding a copy of the pixels, or empty when the image is not usable (no pixels, or
// fewer bytes than its size says).
GObjectPtr<GdkPixbuf> pixbuf_from(const Image& image);

// Decodes a picture in any format gdk-pixbuf reads into RGBA rows; any thread.
std::expected<Image, std::string> decode_picture(std::span<const std::uint8_t> bytes);

} // namespace desk::gtk
