// The default window icon comes from the executable's icon group at the large-icon size.
#include "platform/core/resources/default_window_icon.hpp"
#include "platform/core/resources/resources.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The PNG file of the given size, decoded independently of the loader.
desk::Image decoder(const std::string& fichier) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(fichier.c_str(), &error);
    EXPECT_NE(pixbuf, nullptr) << fichier;
    std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> owner(pixbuf, g_object_unref);
    desk::Image image;
    image.width = gdk_pixbuf_get_width(pixbuf);
    image.height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* px = gdk_pixbuf_read_pixels(pixbuf);
    for (std::uint32_t y = 0; y < image.height; ++y)
        image.rgba.insert(image.rgba.end(), px + y * stride, px + y * stride + image.width * 4);
    return image;
}

std::string icone(int taille) {
    return std::string(VD_ICONS_DIR) + "/icon-" + std::to_string(taille) + ".png";
}

TEST(IconeParDefaut, LeGroupeListeSesSixImagesDansLOrdre) {
    const auto* groupe = desk::resources::find_icon_group(desk::resources::IDI_APPLICATION);
    ASSERT_NE(groupe, nullptr);
    const int tailles[] = {32, 16, 24, 48, 64, 256};
    ASSERT_EQ(groupe->images.size(), std::size(tailles));
    for (std::size_t i = 0; i < std::size(tailles); ++i)
        EXPECT_EQ(groupe->images[i].width, tailles[i]);
    EXPECT_EQ(desk::resources::find_icon_group(1), nullptr);
}

TEST(IconeParDefaut, ImageExacteQuandLaTailleExiste) {
    for (int taille : {16, 32, 48, 256}) {
        auto image = desk::load_icon_resource(32512, {taille, taille});
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(*image, decoder(icone(taille))) << taille;
    }
}

struct CasMetrique {
    desk::IconMetrics metrique;
    std::uint32_t largeur, hauteur;
};

TEST(IconeParDefaut, MetriqueNulleOuNegativeDonne32) {
    const CasMetrique cas[] = {
        {{0, 0}, 32, 32}, {{-5, 48}, 32, 48}, {{40, 0}, 40, 32}, {{-1, -1}, 32, 32}, {{64, 64}, 64, 64},
    };
    for (const auto& c : cas) {
        auto image = desk::load_icon_resource(32512, c.metrique);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->width, c.largeur);
        EXPECT_EQ(image->height, c.hauteur);
        EXPECT_EQ(image->rgba.size(), std::size_t(c.largeur) * c.hauteur * 4);
    }
    auto image = desk::load_icon_resource(32512, {0, 0});
    EXPECT_EQ(*image, decoder(icone(32)));
}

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

TEST(IconeParDefaut, GroupeAbsentEstUneErreur) {
    auto image = desk::load_icon_resource(1, {32, 32});
    EXPECT_FALSE(image);
}

} // namespace
