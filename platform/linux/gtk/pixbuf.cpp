#include "platform/linux/gtk/pixbuf.hpp"

#include "platform/core/app/services/image_limits.hpp"

#include <algorithm>
#include <optional>

namespace desk::gtk {

GObjectPtr<GdkPixbuf> pixbuf_from(const Image& image) {
    auto size = rgba_size(image.width, image.height);
    if (!size || image.rgba.size() < *size)
        return {};
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    GBytes* bytes = g_bytes_new(image.rgba.data(), *size);
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                  static_cast<int>(image.height), static_cast<int>(row)));
    g_bytes_unref(bytes);
    return pixbuf;
}

namespace {

// The loader tells the picture's size as soon as it has read the header, before it allocates
// the pixels: a size beyond the limits is refused there, and the loader told to allocate
// nothing (a size of zero means exactly that to gdk-pixbuf's modules).
struct SizeGuard {
    std::optional<std::string> refusal;

    static void on_size(GdkPixbufLoader* loader, int width, int height, gpointer data) {
        auto* guard = static_cast<SizeGuard*>(data);
        auto size = rgba_size(static_cast<std::uint64_t>(std::max(width, 0)),
                              static_cast<std::uint64_t>(std::max(height, 0)));
        if (size)
            return;
        guard->refusal = size.error();
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
};

// The loader for the picture, by its first bytes. Only PNG and ICO, the formats of icons, are
// taken: their loaders tell the size from the header, before they allocate pixels. Others that
// gdk-pixbuf knows (XPM, XBM, TGA, ...) read the whole picture first and tell its size only then.
const char* loader_type(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr std::uint8_t ico[] = {0, 0, 1, 0};
    const auto starts_with = [bytes](std::span<const std::uint8_t> signature) {
        return bytes.size() >= signature.size() &&
               std::equal(signature.begin(), signature.end(), bytes.begin());
    };
    if (starts_with(png))
        return "png";
    if (starts_with(ico))
        return "ico";
    return nullptr;
}

} // namespace

std::expected<Image, std::string> decode_picture(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > MAX_ENCODED_IMAGE_BYTES)
        return std::unexpected("the image data is larger than " +
                               std::to_string(MAX_ENCODED_IMAGE_BYTES) + " bytes");
    const char* type = loader_type(bytes);
    if (!type)
        return std::unexpected(std::string("the picture is neither PNG nor ICO"));
    GError* error = nullptr;
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type(type, &error));
    if (!loader) {
        std::string text = error ? error->message : "the picture cannot be read";
        g_clear_error(&error);
        return std::unexpected(text);
    }
    SizeGuard guard;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(SizeGuard::on_size), &guard);
    // In pieces, so that the rest of a picture already refused is never decoded.
    constexpr std::size_t piece = 64 * 1024;
    bool written = true;
    for (std::size_t at = 0; written && !guard.refusal && at < bytes.size(); at += piece)
        written = gdk_pixbuf_loader_write(loader.get(), bytes.data() + at,
                                          std::min(piece, bytes.size() - at), &error);
    // A failed write has closed the loader already.
    const bool closed = written && gdk_pixbuf_loader_close(loader.get(), &error);
    g_signal_handlers_disconnect_by_data(loader.get(), &guard);
    if (guard.refusal) {
        g_clear_error(&error);
        return std::unexpected(*guard.refusal);
    }
    if (!written || !closed) {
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
    auto size = rgba_size(image.width, image.height);
    if (!size)
        return std::unexpected(size.error());
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
    image.rgba.reserve(*size);
    for (std::uint32_t row = 0; row < image.height; ++row) {
        const guchar* start = pixels + std::size_t(row) * stride;
        image.rgba.insert(image.rgba.end(), start, start + std::size_t(image.width) * 4);
    }
    return image;
}

} // namespace desk::gtk
