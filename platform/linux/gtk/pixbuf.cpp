#include "platform/linux/gtk/pixbuf.hpp"

namespace desk::gtk {

GObjectPtr<GdkPixbuf> pixbuf_from(const Image& image) {
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    if (image.width == 0 || image.height == 0 || image.rgba.size() < row * image.height)
        return {};
    GBytes* bytes = g_bytes_new(image.rgba.data(), row * image.height);
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                  static_cast<int>(image.height), static_cast<int>(row)));
    g_bytes_unref(bytes);
    return pixbuf;
}

} // namespace desk::gtk
