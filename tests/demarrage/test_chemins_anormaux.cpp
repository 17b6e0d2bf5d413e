// Whatever stands where a value or a desktop entry should be, the registry answers with a
// failure code at once: a directory, a link to an endless device and a FIFO with no writer.
#include "platform/core/autostart/autostart.hpp"
#include "racines.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fstream>

namespace {

using namespace desk;
using namespace desk::registry;
using essai::fs::path;

struct Intrus {
    const char* nom;
    std::function<void(const path&)> poser;
};

const Intrus INTRUS[] = {
    {"dossier", [](const path& p) { essai::fs::create_directory(p); }},
    {"lien vers /dev/zero", [](const path& p) { essai::fs::create_symlink("/dev/zero", p); }},
    {"FIFO", [](const path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
};

constexpr int OK = 0;

// The child's verdict: 0 when reading failed with CORRUPT, through the registry and through the
// service, and turning on came back (with whichever outcome); else which step did not.
int verifier(Registry& registre, Hive hive, std::string_view cle, std::string_view nom) {
    auto k = registre.open_key(hive, cle, KEY_READ, Disposition::OpenExisting);
    if (!k)
        return 20;
    if (auto v = (*k)->query_value(nom); v || v.error() != CORRUPT)
        return 21;
    Autostart a(registre, {std::string(nom), "/opt/vd", {"--minimized"}});
    auto lu = a.is_enabled();
    if (lu || !lu.error().ends_with("corrupt. (os error -2147023887)"))
        return 22;
    (void)a.enable();
    return OK;
}

TEST(CheminsAnormaux, ValeurDuRegistreFichiers) {
    for (const auto& intrus : INTRUS) {
        essai::Racines r;
        const path cle =
            r.base / "machine" / "SOFTWARE" / "Microsoft" / "Windows" / "CurrentVersion" / "Run";
        essai::fs::create_directories(cle);
        intrus.poser(cle / "@Vantorel Dudivu");
        const int verdict = essai::dans_un_enfant([&] {
            FileRegistry reg = r.registre();
            return verifier(reg, Hive::LocalMachine, RUN_KEY, "Vantorel Dudivu");
        });
        EXPECT_EQ(verdict, OK) << intrus.nom << (verdict == -SIGALRM ? ": blocked" : "");
    }
}

// The entry, and the file where an approval waits for its entry, both read for either key.
TEST(CheminsAnormaux, EntreeDeBureau) {
    for (const char* fichier : {"Vantorel_20Dudivu.desktop", ".Vantorel_20Dudivu.desktop.approval"})
        for (const char* cle : {RUN_KEY.data(), APPROVED_KEY.data()})
            for (const auto& intrus : INTRUS) {
                essai::Racines r;
                essai::fs::create_directories(r.autostart_utilisateur());
                intrus.poser(r.autostart_utilisateur() / fichier);
                const int verdict = essai::dans_un_enfant([&] {
                    AutostartRegistry reg = r.registre_autostart();
                    return verifier(reg, Hive::CurrentUser, cle, "Vantorel Dudivu");
                });
                EXPECT_EQ(verdict, OK) << fichier << ", " << cle << ", " << intrus.nom
                                       << (verdict == -SIGALRM ? ": blocked" : "");
            }
}

TEST(CheminsAnormaux, FichierTropGrand) {
    essai::Racines r;
    const path cle =
        r.base / "user" / "SOFTWARE" / "Microsoft" / "Windows" / "CurrentVersion" / "Run";
    essai::fs::create_directories(cle);
    std::ofstream(cle / "@Vantorel Dudivu").close();
    essai::fs::resize_file(cle / "@Vantorel Dudivu", 64 << 20); // sparse: no disk is used
    FileRegistry reg = r.registre();
    auto k = reg.open_key(Hive::CurrentUser, RUN_KEY, KEY_READ, Disposition::OpenExisting);
    ASSERT_TRUE(k);
    EXPECT_EQ((*k)->query_value("Vantorel Dudivu").error(), CORRUPT);
}

} // namespace
