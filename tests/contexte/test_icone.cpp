// The default window icon comes from the executable's icon group at the large-icon size.
#include "platform/core/resources/default_window_icon.hpp"
#include "platform/core/resources/resources.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// The icon file the group is built from, and its images as its directory lists them.
std::vector<std::uint8_t> fichier_ico() {
    // Reads the icon file as raw bytes; a missing file gives an empty vector, and the first ico.at
    // in images_ico then throws std::out_of_range.
    std::ifstream in(std::string(VD_ICONS_DIR) + "/icon.ico", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One directory entry: its side in pixels and the image bytes copied out of the file.
struct ImageIco {
    int cote; // the directory's 0 stands for 256
    std::vector<std::uint8_t> png;
};

// Walks the ICO layout: a 6-byte header whose image count is the 16-bit word at offset 4, then one
// 16-byte entry per image. For example, the third entry starts at 6 + 16 × 2 = 38.
std::vector<ImageIco> images_ico() {
    const auto ico = fichier_ico();
    // A little-endian 16-bit read; at() bounds-checks both bytes.
    const auto mot = [&](std::size_t at) { return std::size_t(ico.at(at) | ico.at(at + 1) << 8); };
    std::vector<ImageIco> images;
    for (std::size_t i = 0; i < mot(4); ++i) {
        const std::size_t entree = 6 + 16 * i;
        // The 32-bit size and offset are each joined from two 16-bit halves, the low half first.
        const std::size_t taille = mot(entree + 8) | mot(entree + 10) << 16;
        const std::size_t debut = mot(entree + 12) | mot(entree + 14) << 16;
        // The bytes are copied without being parsed; decoder later hands them to a PNG loader.
        images.push_back({ico.at(entree) == 0 ? 256 : ico.at(entree),
                          {ico.begin() + debut, ico.begin() + debut + taille}});
    }
    return images;
}

// An image of the icon file, decoded independently of the loader.
desk::Image decoder(int cote) {
    // Keeps the last image with the requested side; if none matches, png stays empty and the
    // loader's failure shows up through the EXPECT below.
    std::vector<std::uint8_t> png;
    for (auto& image : images_ico())
        if (image.cote == cote)
            png = std::move(image.png);
    GdkPixbufLoader* chargeur = gdk_pixbuf_loader_new_with_type("png", nullptr);
    EXPECT_TRUE(gdk_pixbuf_loader_write(chargeur, png.data(), png.size(), nullptr) &&
                gdk_pixbuf_loader_close(chargeur, nullptr))
        << cote;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(chargeur);
    // The pixbuf belongs to the loader, so the loader is released only at the end of the function,
    // after the pixels have been copied.
    std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> owner(chargeur, g_object_unref);
    desk::Image image;
    image.width = gdk_pixbuf_get_width(pixbuf);
    image.height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* px = gdk_pixbuf_read_pixels(pixbuf);
    // Copies width × 4 bytes of each row and leaves out the padding that the rowstride may add, so
    // rgba is tightly packed.
    for (std::uint32_t y = 0; y < image.height; ++y)
        image.rgba.insert(image.rgba.end(), px + y * stride, px + y * stride + image.width * 4);
    return image;
}

// The group keeps the icon file's order, which is not sorted by size. Id 1 has no group.
TEST(IconeParDefaut, LeGroupeListeSesSixImagesDansLOrdre) {
    const auto* groupe = desk::resources::find_icon_group(desk::resources::IDI_APPLICATION);
    ASSERT_NE(groupe, nullptr);
    const int tailles[] = {32, 16, 24, 48, 64, 256};
    ASSERT_EQ(groupe->images.size(), std::size(tailles));
    for (std::size_t i = 0; i < std::size(tailles); ++i)
        EXPECT_EQ(groupe->images[i].width, tailles[i]);
    EXPECT_EQ(desk::resources::find_icon_group(1), nullptr);
}

// Byte-for-byte, each image in the group is the PNG that the icon file's directory points to, with
// matching sides.
TEST(IconeParDefaut, LeGroupeEstFaitDuFichierIco) {
    const auto* groupe = desk::resources::find_icon_group(desk::resources::IDI_APPLICATION);
    ASSERT_NE(groupe, nullptr);
    const auto images = images_ico();
    ASSERT_EQ(groupe->images.size(), images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(groupe->images[i].width, images[i].cote) << i;
        EXPECT_EQ(groupe->images[i].height, images[i].cote) << i;
        EXPECT_TRUE(std::ranges::equal(groupe->images[i].png, images[i].png)) << i;
    }
}

TEST(IconeParDefaut, ImageExacteQuandLaTailleExiste) {
    // For sides present in the group, the loader's result must equal an independent decoding of
    // the same PNG.
    for (int taille : {16, 32, 48, 256}) {
        auto image = desk::load_icon_resource(32512, {taille, taille});
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(*image, decoder(taille)) << taille;
    }
}

struct CasMetrique {
    desk::IconMetrics metrique;
    std::uint32_t largeur, hauteur;
};

// Each dimension is replaced by 32 on its own when it is zero or negative: {-5, 48} gives 32 × 48,
// and {40, 0} gives 40 × 32, a size the group does not hold. rgba always has width × height × 4
// bytes.
TEST(IconeParDefaut, MetriqueNulleOuNegativeDonne32) {
    const CasMetrique cas[] = {
        {{0, 0}, 32, 32},   {{-5, 48}, 32, 48}, {{40, 0}, 40, 32},
        {{-1, -1}, 32, 32}, {{64, 64}, 64, 64},
    };
    for (const auto& c : cas) {
        auto image = desk::load_icon_resource(32512, c.metrique);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->width, c.largeur);
        EXPECT_EQ(image->height, c.hauteur);
        EXPECT_EQ(image->rgba.size(), std::size_t(c.largeur) * c.hauteur * 4);
    }
    auto image = desk::load_icon_resource(32512, {0, 0});
    EXPECT_EQ(*image, decoder(32));
}

// GDK_SCALE=2 doubles the large-icon side from 32 to 64. The variable is unset again before
// loading, so the default icon comes out 32 wide and later tests see no scale.
TEST(IconeParDefaut, TailleDuSystemeSuitLEchelle) {
    unsetenv("GDK_SCALE");
    EXPECT_EQ(desk::system_large_icon_metrics().width, 32);
    setenv("GDK_SCALE", "2", 1);
    EXPECT_EQ(desk::system_large_icon_metrics().width, 64);
    unsetenv("GDK_SCALE");
    auto image = desk::load_default_window_icon();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32u);
}

// An id without an icon group gives an error instead of an image.
TEST(IconeParDefaut, GroupeAbsentEstUneErreur) {
    auto image = desk::load_icon_resource(1, {32, 32});
    EXPECT_FALSE(image);
}

} // namespace
