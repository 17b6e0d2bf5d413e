// Captures an X window's picture for the end-to-end tests, with one connection and a steady
// schedule: a capture tool started once per picture takes longer than a frame on a busy machine.
//
//   capture_fenetre <window> <prefix> <frames> <period ms> <x> <y> <width> <height> [<points>]
//       Captures a rectangle of the window every <period> ms, so that a test can follow a page's
//       fades frame by frame. Writes <prefix>-NNN.ppm and prints one line per frame: its
//       number, its time from the first in ms, then the colour ("r g b") at each point.
//   capture_fenetre --immobile <window> <earliest ms> <limit ms> [<file.ppm> [<points>]]
//       Captures the whole window every 100 ms until its picture has stayed the same over six
//       captures in a row, the last no sooner than <earliest> ms from the start; writes
//       that picture to <file.ppm> and prints one line as above. A picture of one colour is
//       not taken for a still one: the page has not been drawn yet. Fails once <limit> ms
//       have passed without it.
//
// The points file's lines are "x y" in the rectangle's pixels followed by anything; lines
// starting with "#" are comments.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Horloge = std::chrono::steady_clock;
using Points = std::vector<std::pair<int, int>>;

struct Fermeture {
    void operator()(Display* d) const { XCloseDisplay(d); }
    void operator()(XImage* i) const { XDestroyImage(i); }
};
using Image = std::unique_ptr<XImage, Fermeture>;

// A window that is unmapped or gone makes XGetImage fail with an X error, whose default handler
// would end the program: the capture reports it as a picture it could not read instead.
int erreur_ignoree(Display*, XErrorEvent*) {
    return 0;
}

struct Rvb {
    unsigned r, g, b;
};

Rvb couleur(XImage& image, int x, int y) {
    const unsigned long p = XGetPixel(&image, x, y);
    return {static_cast<unsigned>((p & image.red_mask) >> 16),
            static_cast<unsigned>((p & image.green_mask) >> 8),
            static_cast<unsigned>(p & image.blue_mask)};
}

Points lire_points(const char* chemin) {
    Points points;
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

bool points_dedans(const Points& points, int largeur, int hauteur) {
    for (const auto& [px, py] : points) {
        if (px < 0 || py < 0 || px >= largeur || py >= hauteur) {
            std::fprintf(stderr, "point %d %d lies outside the %d x %d picture\n", px, py, largeur,
                         hauteur);
            return false;
        }
    }
    return true;
}

bool ecrire_ppm(const std::string& chemin, XImage& image) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f{std::fopen(chemin.c_str(), "wb"),
                                                      std::fclose};
    if (!f) {
        return false;
    }
    std::fprintf(f.get(), "P6\n%d %d\n255\n", image.width, image.height);
    std::string ligne(static_cast<std::size_t>(image.width) * 3, '\0');
    // The X server's usual 32-bit pixels are read straight from memory: a pixel at a time
    // through XGetPixel takes longer than a frame for a whole window.
    const bool directe = image.bits_per_pixel == 32 && image.byte_order == LSBFirst &&
                         image.red_mask == 0xff0000 && image.green_mask == 0xff00 &&
                         image.blue_mask == 0xff;
    for (int y = 0; y < image.height; ++y) {
        const auto* rangee =
            reinterpret_cast<const unsigned char*>(image.data) + std::ptrdiff_t{y} * image.bytes_per_line;
        for (int x = 0; x < image.width; ++x) {
            const auto c = directe ? Rvb{rangee[x * 4 + 2], rangee[x * 4 + 1], rangee[x * 4]}
                                   : couleur(image, x, y);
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

long long ms_depuis(Horloge::time_point debut, Horloge::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - debut).count();
}

void imprimer_ligne(int numero, long long ms, XImage& image, const Points& points) {
    std::printf("%03d %lld", numero, ms);
    for (const auto& [px, py] : points) {
        const auto c = couleur(image, px, py);
        std::printf(" %u %u %u", c.r, c.g, c.b);
    }
    // A frame's line as soon as it is taken, even into a file: a test may wait for the first.
    std::printf("\n");
    std::fflush(stdout);
}

std::string_view octets(const XImage& image) {
    return {image.data, static_cast<std::size_t>(image.bytes_per_line) * image.height};
}

// A window of one colour throughout is one whose page has not been drawn yet.
bool d_une_couleur(XImage& image) {
    const unsigned long premier = XGetPixel(&image, 0, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (XGetPixel(&image, x, y) != premier) {
                return false;
            }
        }
    }
    return true;
}

int prendre_images(Display& ecran, int argc, char** argv) {
    const Window fenetre = std::strtoul(argv[1], nullptr, 0);
    const std::string prefixe = argv[2];
    const int images = std::atoi(argv[3]);
    const std::chrono::milliseconds periode{std::atoi(argv[4])};
    const int x = std::atoi(argv[5]), y = std::atoi(argv[6]);
    const unsigned w = std::strtoul(argv[7], nullptr, 10), h = std::strtoul(argv[8], nullptr, 10);
    const auto points = argc == 10 ? lire_points(argv[9]) : Points{};
    if (!points_dedans(points, static_cast<int>(w), static_cast<int>(h))) {
        return 2;
    }
    const auto debut = Horloge::now();
    for (int i = 1; i <= images; ++i) {
        const auto prise = Horloge::now();
        Image image{XGetImage(&ecran, fenetre, x, y, w, h, AllPlanes, ZPixmap)};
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
        imprimer_ligne(i, ms_depuis(debut, prise), *image, points);
        std::this_thread::sleep_until(debut + periode * i);
    }
    return 0;
}

Image image_entiere(Display& ecran, Window fenetre) {
    XWindowAttributes attributs;
    if (!XGetWindowAttributes(&ecran, fenetre, &attributs) || attributs.map_state != IsViewable) {
        return nullptr;
    }
    return Image{XGetImage(&ecran, fenetre, 0, 0, static_cast<unsigned>(attributs.width),
                           static_cast<unsigned>(attributs.height), AllPlanes, ZPixmap)};
}

int attendre_immobile(Display& ecran, int argc, char** argv) {
    const Window fenetre = std::strtoul(argv[2], nullptr, 0);
    const std::chrono::milliseconds au_plus_tot{std::atoi(argv[3])}, limite{std::atoi(argv[4])};
    const char* fichier = argc >= 6 ? argv[5] : nullptr;
    const auto points = argc == 7 ? lire_points(argv[6]) : Points{};
    constexpr std::chrono::milliseconds periode{100};
    constexpr int pareilles_voulues = 5; // comparisons in a row that found the same picture
    const auto debut = Horloge::now();
    Image precedente;
    int pareilles = 0;
    for (int i = 1;; ++i) {
        auto image = image_entiere(ecran, fenetre);
        const auto prise = Horloge::now();
        if (image && d_une_couleur(*image)) {
            image.reset();
        }
        pareilles =
            image && precedente && octets(*image) == octets(*precedente) ? pareilles + 1 : 0;
        if (image && pareilles >= pareilles_voulues && prise - debut >= au_plus_tot) {
            if (!points_dedans(points, image->width, image->height)) {
                return 2;
            }
            if (fichier && !ecrire_ppm(fichier, *image)) {
                std::fprintf(stderr, "cannot write %s\n", fichier);
                return 1;
            }
            imprimer_ligne(1, ms_depuis(debut, prise), *image, points);
            return 0;
        }
        if (prise - debut >= limite) {
            std::fprintf(stderr, "the window's picture %s within %lld ms\n",
                         image ? "never held still" : "could not be read or was never drawn",
                         static_cast<long long>(limite.count()));
            return 1;
        }
        precedente = std::move(image);
        std::this_thread::sleep_until(debut + periode * i);
    }
}

} // namespace

int main(int argc, char** argv) {
    const bool immobile = argc >= 2 && std::strcmp(argv[1], "--immobile") == 0;
    if (immobile ? argc < 5 || argc > 7 : argc != 9 && argc != 10) {
        std::fprintf(stderr,
                     "usage: %s <window> <prefix> <frames> <period ms> <x> <y> <w> <h> [<points>]\n"
                     "       %s --immobile <window> <earliest ms> <limit ms> [<file.ppm> "
                     "[<points>]]\n",
                     argv[0], argv[0]);
        return 2;
    }
    std::unique_ptr<Display, Fermeture> ecran{XOpenDisplay(nullptr)};
    if (!ecran) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(erreur_ignoree);
    return immobile ? attendre_immobile(*ecran, argc, argv) : prendre_images(*ecran, argc, argv);
}
