// Captures a rectangle of an X window at a steady pace, one PPM picture per frame, so that a
// test can follow a page's fades frame by frame. A capture tool started once per picture takes
// longer than a frame on a busy machine; this one keeps its connection and its schedule.
// Usage: capture_fenetre <window id> <prefix> <frames> <period ms> <x> <y> <width> <height>
//                        [<points>]
// Writes <prefix>-NNN.ppm and prints one line per frame: its number, its time from the first in
// ms, then the colour ("r g b") at each point of the points file, whose lines are "x y" in the
// rectangle's pixels followed by anything; lines starting with "#" are comments.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Fermeture {
    void operator()(Display* d) const { XCloseDisplay(d); }
    void operator()(XImage* i) const { XDestroyImage(i); }
};

struct Rvb {
    unsigned r, g, b;
};

Rvb couleur(XImage& image, int x, int y) {
    const unsigned long p = XGetPixel(&image, x, y);
    return {static_cast<unsigned>((p & image.red_mask) >> 16),
            static_cast<unsigned>((p & image.green_mask) >> 8),
            static_cast<unsigned>(p & image.blue_mask)};
}

std::vector<std::pair<int, int>> lire_points(const char* chemin) {
    std::vector<std::pair<int, int>> points;
    std::ifstream fichier{chemin};
    for (std::string ligne; std::getline(fichier, ligne);) {
        std::istringstream lu{ligne};
        int x, y;
        if (!ligne.empty() && ligne[0] != '#' && lu >> x >> y) {
            points.emplace_back(x, y);
        }
    }
    return points;
}

bool ecrire_ppm(const std::string& chemin, XImage& image) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f{std::fopen(chemin.c_str(), "wb"), std::fclose};
    if (!f) {
        return false;
    }
    std::fprintf(f.get(), "P6\n%d %d\n255\n", image.width, image.height);
    std::string ligne(static_cast<std::size_t>(image.width) * 3, '\0');
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const auto c = couleur(image, x, y);
            ligne[x * 3] = static_cast<char>(c.r);
            ligne[x * 3 + 1] = static_cast<char>(c.g);
            ligne[x * 3 + 2] = static_cast<char>(c.b);
        }
        if (std::fwrite(ligne.data(), 1, ligne.size(), f.get()) != ligne.size()) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 9 && argc != 10) {
        std::fprintf(stderr,
                     "usage: %s <window> <prefix> <frames> <period ms> <x> <y> <w> <h> [<points>]\n",
                     argv[0]);
        return 2;
    }
    const Window fenetre = std::strtoul(argv[1], nullptr, 0);
    const std::string prefixe = argv[2];
    const int images = std::atoi(argv[3]);
    const std::chrono::milliseconds periode{std::atoi(argv[4])};
    const int x = std::atoi(argv[5]), y = std::atoi(argv[6]);
    const unsigned w = std::strtoul(argv[7], nullptr, 10), h = std::strtoul(argv[8], nullptr, 10);
    const auto points = argc == 10 ? lire_points(argv[9]) : std::vector<std::pair<int, int>>{};
    for (const auto& [px, py] : points) {
        if (px < 0 || py < 0 || px >= static_cast<int>(w) || py >= static_cast<int>(h)) {
            std::fprintf(stderr, "point %d %d lies outside the rectangle\n", px, py);
            return 2;
        }
    }
    std::unique_ptr<Display, Fermeture> ecran{XOpenDisplay(nullptr)};
    if (!ecran) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    const auto debut = std::chrono::steady_clock::now();
    for (int i = 1; i <= images; ++i) {
        const auto prise = std::chrono::steady_clock::now();
        std::unique_ptr<XImage, Fermeture> image{
            XGetImage(ecran.get(), fenetre, x, y, w, h, AllPlanes, ZPixmap)};
        if (!image) {
            std::fprintf(stderr, "frame %d: the window could not be read\n", i);
            return 1;
        }
        char nom[16];
        std::snprintf(nom, sizeof nom, "-%03d.ppm", i);
        if (!ecrire_ppm(prefixe + nom, *image)) {
            std::fprintf(stderr, "frame %d: cannot write %s%s\n", i, prefixe.c_str(), nom);
            return 1;
        }
        std::printf("%03d %lld", i,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(prise - debut).count()));
        for (const auto& [px, py] : points) {
            const auto c = couleur(*image, px, py);
            std::printf(" %u %u %u", c.r, c.g, c.b);
        }
        std::printf("\n");
        std::this_thread::sleep_until(debut + periode * i);
    }
    return 0;
}
