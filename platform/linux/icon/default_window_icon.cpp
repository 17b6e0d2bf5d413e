// Linux backend of the default window icon: the icon group's PNG images are decoded with
// gdk-pixbuf, and the large-icon size follows the desktop's integer scale factor.
#include "platform/core/resources/default_window_icon.hpp"

#include "platform/core/log/log.hpp"
#include "platform/core/resources/resources.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace desk {
namespace {

// Base edge of the large icon in pixels; it is multiplied by the desktop scale and also used when
// a requested size is not positive.
constexpr int DEFAULT_LARGE_ICON = 32;

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, GObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Writes the whole buffer in one call, then closes the loader; the close step can also fail, for
// example on truncated data, and either failure's GError message becomes the error text.
std::expected<PixbufPtr, std::string> decode_png(std::span<const std::uint8_t> png) {
    LoaderPtr loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader)
        return std::unexpected("the PNG image loader is not available");
    GError* raw = nullptr;
    if (!gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &raw) ||
        !gdk_pixbuf_loader_close(loader.get(), &raw)) {
        ErrorPtr error(raw);
        return std::unexpected(error ? std::string(error->message) : "cannot decode the icon");
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (pixbuf == nullptr)
        return std::unexpected("cannot decode the icon");
    // The loader owns the pixbuf it returns and is unreferenced when this function returns, so an
    // extra reference is taken to keep the image alive.
    return PixbufPtr(GDK_PIXBUF(g_object_ref(pixbuf)));
}

// The image the system would pick: the exact size, else the smallest larger one (scaled
// down looks better than scaled up), else the largest.
const resources::IconImage& best_fit(std::span<const resources::IconImage> images, int width,
                                     int height) {
    const resources::IconImage* best = nullptr;
    auto area = [](const resources::IconImage& i) { return int(i.width) * int(i.height); };
    for (const auto& image : images) {
        if (image.width == width && image.height == height)
            return image;
    }
    for (const auto& image : images) {
        if (image.width >= width && image.height >= height && (!best || area(image) < area(*best)))
            best = &image;
    }
    if (best)
        return *best;
    // Reached only when every image is smaller than requested. For a 128x128 request with 16, 48
    // and 64 pixel images, the 64 pixel one is picked. For a 32x32 request, the second loop picks
    // 48. The span must not be empty, or `best` stays null; load_icon_resource rejects empty
    // groups before calling.
    for (const auto& image : images)
        if (!best || area(image) > area(*best))
            best = &image;
    return *best;
}

} // namespace

IconMetrics system_large_icon_metrics() {
    // GTK is not running yet when the context is built; the scale factor it would use comes
    // from GDK_SCALE, the desktop's integer scale.
    int scale = 1;
    // atoi yields 0 for non-numeric text, which is ignored like negative values. For example,
    // GDK_SCALE=2 gives 64x64.
    if (const char* env = std::getenv("GDK_SCALE")) {
        int value = std::atoi(env);
        if (value > 0)
            scale = value;
    }
    return {DEFAULT_LARGE_ICON * scale, DEFAULT_LARGE_ICON * scale};
}

std::expected<Image, std::string> load_icon_resource(std::uint16_t group_id, IconMetrics size) {
    // A non-positive requested edge falls back to the 32 pixel default, per axis.
    const int width = size.width > 0 ? size.width : DEFAULT_LARGE_ICON;
    const int height = size.height > 0 ? size.height : DEFAULT_LARGE_ICON;

    const resources::IconGroup* group = resources::find_icon_group(group_id);
    if (group == nullptr || group->images.empty())
        return std::unexpected("The specified resource type cannot be found in the image file. "
                               "(os error 1813)");

    auto decoded = decode_png(best_fit(group->images, width, height).png);
    if (!decoded)
        return std::unexpected(decoded.error());
    PixbufPtr pixbuf = std::move(*decoded);
    // Adding an alpha channel guarantees 4 bytes per pixel, which the RGBA row copy below relies
    // on.
    if (!gdk_pixbuf_get_has_alpha(pixbuf.get()))
        pixbuf.reset(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
    // Any size mismatch, larger or smaller, is scaled to exactly the requested size. A failed
    // scale leaves the pointer null, which is caught next.
    if (gdk_pixbuf_get_width(pixbuf.get()) != width ||
        gdk_pixbuf_get_height(pixbuf.get()) != height)
        pixbuf.reset(gdk_pixbuf_scale_simple(pixbuf.get(), width, height, GDK_INTERP_HYPER));
    if (!pixbuf)
        return std::unexpected("cannot scale the icon");

    Image image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.rgba.resize(std::size_t(width) * height * 4);
    // Rows in the pixbuf may be padded past width*4 bytes, so each row is copied separately into
    // the tightly packed RGBA buffer. At width 32, that is 128 bytes per row.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    for (int row = 0; row < height; ++row)
        std::copy_n(pixels + std::size_t(row) * stride, std::size_t(width) * 4,
                    image.rgba.begin() + std::ptrdiff_t(row) * width * 4);
    return image;
}

std::optional<Image> load_default_window_icon() {
    // Any failure is logged and turned into nullopt, so callers only see whether an icon exists.
    auto icon = load_icon_resource(resources::IDI_APPLICATION, system_large_icon_metrics());
    if (!icon) {
        log::warn("desk::icon",
                  "failed to load the default window icon from the application icon resource: {}",
                  icon.error());
        return std::nullopt;
    }
    return std::move(*icon);
}

} // namespace desk
