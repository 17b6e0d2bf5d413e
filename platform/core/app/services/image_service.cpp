// The page's image operations: pictures made from pixels, encoded bytes or a file, kept as
// resources the page then hands to menus and tray icons.
#include "platform/core/app/app_core.hpp"
#include "platform/core/app/services/image_limits.hpp"
#include "platform/core/app/services/json_args.hpp"
#include "platform/core/app/services/page_file.hpp"
#include "platform/core/app/services/services.hpp"

#include <boost/json/object.hpp>

namespace desk {

namespace {

// A page's width or height: a whole number, not negative.
std::optional<std::uint64_t> side(const boost::json::value& args, std::string_view name) {
    const auto* value = args::field(args, name);
    if (!value || !value->is_number())
        return std::nullopt;
    return args::whole_value<std::uint64_t>(*value);
}

std::expected<Image, std::string> from_rgba(const boost::json::value& args,
                                            const std::vector<ByteBlock>& blocks) {
    auto width = side(args, "width");
    auto height = side(args, "height");
    if (!width || !height)
        return std::unexpected(std::string("invalid args `width`, `height`: expected sizes"));
    // The size is settled before a byte of the page's is copied.
    auto size = rgba_size(*width, *height);
    if (!size)
        return std::unexpected(size.error());
    if (auto count = args::byte_count(args, "rgba", blocks); count && *count != *size)
        return std::unexpected(std::string("the RGBA data does not match the image's size"));
    auto pixels = args::bytes(args, "rgba", blocks);
    if (!pixels)
        return std::unexpected(pixels.error());
    return Image{std::move(*pixels), static_cast<std::uint32_t>(*width),
                 static_cast<std::uint32_t>(*height)};
}

// Encoded bytes (PNG, JPEG, ICO...) as the page sends them, within the bound of an image file.
std::expected<std::vector<std::uint8_t>, std::string>
encoded_bytes(const boost::json::value& args, std::string_view name,
              const std::vector<ByteBlock>& blocks) {
    if (auto count = args::byte_count(args, name, blocks);
        count && *count > MAX_ENCODED_IMAGE_BYTES)
        return std::unexpected("the image data is larger than " +
                               std::to_string(MAX_ENCODED_IMAGE_BYTES) + " bytes");
    return args::bytes(args, name, blocks);
}

std::expected<Image, std::string>
decoded(const HostHandle& app, std::expected<std::vector<std::uint8_t>, std::string> bytes) {
    if (!bytes)
        return std::unexpected(bytes.error());
    auto image = app.core().backend().decode_image(*bytes);
    if (image)
        // The decoder keeps to the limits; a picture it made beyond them is not kept all the same.
        if (auto size = rgba_size(image->width, image->height); !size)
            return std::unexpected(size.error());
    return image;
}

std::expected<Image, std::string> from_path(const HostHandle& app, const std::string& path) {
    return decoded(app, read_page_file(path, MAX_ENCODED_IMAGE_BYTES));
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
            return keep(app, from_rgba(call.args, call.bytes));
        if (op == "from_bytes") {
            return keep(app, decoded(app, encoded_bytes(call.args, "bytes", call.bytes)));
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
        // The pixels the image keeps, shared, not copied, and only to be read.
        return CommandValue(AnswerBlock(image, &image->rgba));
    }
};

} // namespace

std::expected<Image, std::string> image_argument(const HostHandle& app,
                                                 const boost::json::value& value,
                                                 const std::vector<ByteBlock>& blocks) {
    if (value.is_number()) {
        const auto rid = args::whole_value<std::uint32_t>(value);
        if (!rid)
            return std::unexpected(std::string("invalid image: expected a resource id"));
        auto image = app.core().resources().get<Image>(*rid);
        if (!image)
            return std::unexpected(std::string("image not found"));
        return *image;
    }
    if (value.is_string())
        return from_path(app, std::string(value.as_string()));
    if (value.is_array() || args::block_of(value, blocks))
        return decoded(app, encoded_bytes(boost::json::object{{"bytes", value}}, "bytes", blocks));
    if (value.is_object())
        return from_rgba(value, blocks);
    return std::unexpected(std::string("invalid image: expected a resource id, a path, bytes or "
                                       "{rgba, width, height}"));
}

std::unique_ptr<Service> make_image_service() {
    return std::make_unique<ImageService>();
}

} // namespace desk
