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

std::expected<Image, std::string> decode_picture(std::span<const std::uint8_t> bytes) {
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    GError* error = nullptr;
    if (!gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error) ||
        !gdk_pixbuf_loader_close(loader.get(), &error)) {
        std::string text = error ? error->message : "the picture cannot be read";
        g_clear_error(&error);
        return std::unexpected(text);
    }
    GdkPixbuf* read = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!read)
        return std::unexpected(std::string("the picture cannot be read"));
    auto rgba = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(read, FALSE, 0, 0, 0));
    Image image;
    image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba.get()));
    image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba.get()));
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
    image.rgba.reserve(std::size_t(image.width) * image.height * 4);
    for (std::uint32_t row = 0; row < image.height; ++row) {
        const guchar* start = pixels + std::size_t(row) * stride;
        image.rgba.insert(image.rgba.end(), start, start + std::size_t(image.width) * 4);
    }
    return image;
}

} // namespace desk::gtk
