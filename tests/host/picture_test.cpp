// Pictures decoded for the page and pixbufs made from images: a picture beyond the limits is
// refused from its header, before its pixels are allocated.
#include "platform/linux/gtk/pixbuf.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string big_endian(std::uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string chunk(const std::string& type, const std::string& data) {
    return big_endian(std::uint32_t(data.size())) + type + data + big_endian(crc32(type + data));
}

// A PNG that announces a width x height RGBA picture and holds almost none of its pixels.
std::vector<std::uint8_t> png_announcing(std::uint32_t width, std::uint32_t height) {
    const std::string ihdr =
        big_endian(width) + big_endian(height) + std::string("\x08\x06\0\0\0", 5);
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
                            chunk("IDAT", std::string("\x78\x9c", 2)) + chunk("IEND", "");
    return {png.begin(), png.end()};
}

// A real picture of these pixels in `format`, as gdk-pixbuf writes it.
std::vector<std::uint8_t> encoded(const desk::Image& image, const char* format = "png") {
    auto pixbuf = desk::gtk::pixbuf_from(image);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, nullptr, nullptr));
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    g_free(buffer);
    return bytes;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// An XPM picture of width x height pixels, all of one colour.
std::string xpm(std::size_t width, std::size_t height) {
    std::string text = "/* XPM */\nstatic char *p[] = {\n\"" + std::to_string(width) + " " +
                       std::to_string(height) + " 1 1\",\n\"a c #FF0000\",\n";
    for (std::size_t row = 0; row < height; ++row)
        text += "\"" + std::string(width, 'a') + "\",\n";
    return text + "};\n";
}

const std::string NEITHER = "the picture is neither PNG nor ICO";

const std::string LIMITS = " pixels (at most 16384 on a side and 16777216 bytes of RGBA)";

TEST(Picture, DecodesWithinTheLimitsAndRefusesBeyondThemFromTheHeader) {
    const desk::Image two{{1, 2, 3, 255, 4, 5, 6, 255}, 2, 1};
    for (const char* format : {"png", "ico"}) {
        auto decoded = desk::gtk::decode_picture(encoded(two, format));
        ASSERT_TRUE(decoded) << format << ": " << decoded.error();
        EXPECT_EQ(*decoded, two) << format;
    }

    struct Refused {
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    const std::vector<Refused> refused = {
        {png_announcing(100000, 100000), "the image is too large: 100000 x 100000" + LIMITS},
        {png_announcing(16385, 1), "the image is too large: 16385 x 1" + LIMITS},
        {png_announcing(4096, 1025), "the image is too large: 4096 x 1025" + LIMITS},
        {std::vector<std::uint8_t>((64u << 20) + 1),
         "the image data is larger than 67108864 bytes"},
        // Formats whose loaders read the whole picture before they tell its size are not
        // taken at all, small or large.
        {bytes_of(xpm(1, 1)), NEITHER},
        {bytes_of(xpm(20000, 1)), NEITHER},
        {bytes_of("GIF89a\x01\x00\x01\x00\x00\x00\x00;"), NEITHER},
        {bytes_of("#define x_width 1\n#define x_height 1\nstatic char x_bits[] = {0x00};\n"),
         NEITHER},
        {bytes_of("P6\n1 1\n255\nabc"), NEITHER},
        {{}, NEITHER},
    };
    for (const auto& picture : refused) {
        auto answer = desk::gtk::decode_picture(picture.bytes);
        ASSERT_FALSE(answer) << picture.error;
        EXPECT_EQ(answer.error(), picture.error);
    }
}

TEST(Picture, APixbufIsMadeOnlyFromAnImageWithTheBytesItsSizeNeeds) {
    struct Case {
        std::uint32_t width, height;
        std::size_t bytes;
        bool usable;
    };
    const std::vector<Case> cases = {
        {1, 1, 4, true},          {2, 2, 16, true},         {1, 1, 3, false},
        {0, 5, 0, false},         {65536, 65536, 0, false}, {2147483648u, 2147483648u, 0, false},
        {16385, 1, 65540, false},
    };
    for (const auto& c : cases) {
        desk::Image image{std::vector<std::uint8_t>(c.bytes, 9), c.width, c.height};
        EXPECT_EQ(bool(desk::gtk::pixbuf_from(image)), c.usable)
            << c.width << " x " << c.height << ", " << c.bytes << " bytes";
    }
}

} // namespace
