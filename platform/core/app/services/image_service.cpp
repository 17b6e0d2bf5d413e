// The page's image operations: pictures made from pixels, encoded bytes or a file, kept as
// resources the page then hands to menus and tray icons.
#include "platform/core/app/app_core.hpp"
#include "platform/core/app/services/json_args.hpp"
#include "platform/core/app/services/services.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <fstream>
#include <iterator>

namespace desk {

namespace {

std::expected<Image, std::string> from_rgba(const boost::json::value& args) {
    auto rgba = args::bytes(args, "rgba");
    auto width = args::number(args, "width");
    auto height = args::number(args, "height");
    if (!rgba)
        return std::unexpected(rgba.error());
    if (!width || !height || *width < 1 || *height < 1)
        return std::unexpected(std::string("invalid args `width`, `height`: expected sizes"));
    Image image{std::move(*rgba), static_cast<std::uint32_t>(*width),
                static_cast<std::uint32_t>(*height)};
    if (image.rgba.size() != std::size_t(image.width) * image.height * 4)
        return std::unexpected(std::string("the RGBA data does not match the image's size"));
    return image;
}

std::expected<Image, std::string> from_path(const HostHandle& app, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::unexpected("cannot read " + path);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    return app.core().backend().decode_image(bytes);
}

CommandResult keep(const HostHandle& app, std::expected<Image, std::string> image) {
    if (!image)
        return std::unexpected(image.error());
    return boost::json::value(
        app.core().resources().add(std::make_shared<Image>(std::move(*image))));
}

class ImageService final : public Service {
  public:
    std::string_view identifier() const override { return "image"; }

    std::optional<CommandResult> handle(const HostHandle& app, const CommandCall& call) override {
        const std::string& op = call.operation;
        if (op == "new")
            return keep(app, from_rgba(call.args));
        if (op == "from_bytes") {
            auto bytes = args::bytes(call.args, "bytes");
            if (!bytes)
                return std::unexpected(bytes.error());
            return keep(app, app.core().backend().decode_image(*bytes));
        }
        if (op == "from_path") {
            auto path = args::text(call.args, "path");
            if (!path)
                return std::unexpected(path.error());
            return keep(app, from_path(app, *path));
        }
        if (op != "rgba" && op != "size")
            return std::nullopt;
        auto rid = args::rid(call.args, "rid");
        if (!rid)
            return std::unexpected(rid.error());
        auto image = app.core().resources().get<Image>(*rid);
        if (!image)
            return std::unexpected("image not found: " + std::to_string(*rid));
        if (op == "size")
            return boost::json::value(
                boost::json::object{{"width", image->width}, {"height", image->height}});
        boost::json::array pixels;
        pixels.reserve(image->rgba.size());
        for (auto byte : image->rgba)
            pixels.push_back(byte);
        return boost::json::value(std::move(pixels));
    }
};

} // namespace

std::expected<Image, std::string> image_argument(const HostHandle& app,
                                                 const boost::json::value& value) {
    if (value.is_number()) {
        auto image = app.core().resources().get<Image>(value.to_number<std::uint32_t>());
        if (!image)
            return std::unexpected(std::string("image not found"));
        return *image;
    }
    if (value.is_string())
        return from_path(app, std::string(value.as_string()));
    if (value.is_array()) {
        boost::json::object wrapped{{"bytes", value}};
        auto bytes = args::bytes(wrapped, "bytes");
        if (!bytes)
            return std::unexpected(bytes.error());
        return app.core().backend().decode_image(*bytes);
    }
    if (value.is_object())
        return from_rgba(value);
    return std::unexpected(std::string("invalid image: expected a resource id, a path, bytes or "
                                       "{rgba, width, height}"));
}

std::unique_ptr<Service> make_image_service() {
    return std::make_unique<ImageService>();
}

} // namespace desk
