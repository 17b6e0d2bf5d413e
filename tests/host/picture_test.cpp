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

// A real PNG of these pixels, as gdk-pixbuf writes it.
std::vector<std::uint8_t> png_of(const desk::Image& image) {
    auto pixbuf = desk::gtk::pixbuf_from(image);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr));
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    g_free(buffer);
    return bytes;
}

const std::string LIMITS = " pixels (at most 16384 on a side and 16777216 bytes of RGBA)";

TEST(Picture, DecodesWithinTheLimitsAndRefusesBeyondThemFromTheHeader) {
    const desk::Image two{{1, 2, 3, 255, 4, 5, 6, 255}, 2, 1};
    auto decoded = desk::gtk::decode_picture(png_of(two));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, two);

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
