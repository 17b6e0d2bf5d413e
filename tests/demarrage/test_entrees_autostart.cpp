// Start at log-on as a Linux session sees it: the "Run" keys are desktop entries in the XDG
// autostart folders, launched here by GLib's own launcher, switched off and on through the
// approval list, and written in the user's folder when the machine-wide one refuses.
#include "platform/core/autostart/autostart.hpp"
#include "platform/linux/registry/command_line.hpp"

#include "cas_lecture.hpp"
#include "racines.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace desk;
using namespace desk::registry;
namespace fs = std::filesystem;
using essai::ETEINT;
using essai::MARQUE;

constexpr const char* FICHIER = "Vantorel_20Dudivu.desktop";
// A program that exists: GLib refuses an entry whose program it cannot find.
constexpr const char* PROGRAMME = "/bin/true";

std::vector<std::string> entrees_de_bureau(const fs::path& dossier) {
    std::vector<std::string> noms;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dossier, ec))
        if (e.path().extension() == ".desktop")
            noms.push_back(e.path().filename());
    return noms;
}

struct InfoBureau {
    GDesktopAppInfo* info;
    explicit InfoBureau(const fs::path& p)
        : info(g_desktop_app_info_new_from_filename(p.c_str())) {}
    ~InfoBureau() {
        if (info)
            g_object_unref(info);
    }
    // What a session honours: Hidden=true or X-GNOME-Autostart-enabled=false skip the entry.
    bool lancee_par_la_session() const {
        return info && !g_desktop_app_info_get_is_hidden(info) &&
               (!g_desktop_app_info_has_key(info, "X-GNOME-Autostart-enabled") ||
                g_desktop_app_info_get_boolean(info, "X-GNOME-Autostart-enabled"));
    }
};

std::optional<Value> lire(Registry& r, Hive hive, std::string_view cle) {
    auto k = r.open_key(hive, cle, KEY_READ, Disposition::OpenExisting);
    if (!k)
        return std::nullopt;
    auto v = (*k)->query_value("Vantorel Dudivu");
    return v ? std::optional<Value>(*v) : std::nullopt;
}

TEST(EntreesAutostart, LectureSelonLesRegles) {
    for (const auto& c : essai::cas_lecture()) {
        essai::Racines r;
        AutostartRegistry reg = r.registre_autostart();
        c.preparer(reg);
        essai::verifier_lecture(c, Autostart(reg, {"Vantorel Dudivu", "/opt/vd", {}}).is_enabled());
    }
}

// A program whose path holds blanks, '%', quotes, '$' and a backslash, recording the arguments
// it was started with.
struct ProgrammeTemoin {
    fs::path chemin, sortie;
    explicit ProgrammeTemoin(const fs::path& base) {
        const fs::path dossier = base / "Mes Programmes 100% \"vrais\" $HOME \\x";
        fs::create_directories(dossier);
        chemin = dossier / "vantorel dudivu";
        sortie = base / "arguments";
        std::ofstream(chemin) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << sortie.string()
                              << ".tmp' && mv '" << sortie.string() << ".tmp' '" << sortie.string()
                              << "'\n";
        fs::permissions(chemin, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    }
    // The lines it wrote once started, waiting for them generously.
    std::vector<std::string> arguments() const {
        for (int i = 0; i < 300 && !fs::exists(sortie); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<std::string> lignes;
        std::ifstream in(sortie);
        for (std::string l; std::getline(in, l);)
            lignes.push_back(l);
        return lignes;
    }
};

TEST(EntreesAutostart, LaSessionLanceLeMemeProgramme) {
    essai::Racines r;
    ProgrammeTemoin programme(r.base);
    AutostartRegistry reg = r.registre_autostart();
    Autostart a(reg, {"Vantorel Dudivu", programme.chemin.string(), {"--minimized"}});
    ASSERT_TRUE(a.enable());
    EXPECT_EQ(a.is_enabled(), true);

    // The value reads back as written: REG_SZ, UTF-16LE with its NUL, the path unquoted.
    const auto run = lire(reg, Hive::LocalMachine, RUN_KEY);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->type, ValueType::Sz);
    EXPECT_EQ(run->data, to_registry_text(programme.chemin.string() + " --minimized"));
    EXPECT_EQ(lire(reg, Hive::LocalMachine, APPROVED_KEY)->data, MARQUE);
    EXPECT_EQ(entrees_de_bureau(r.autostart_utilisateur()), std::vector<std::string>{});

    const fs::path entree = r.autostart_machine() / FICHIER;
    InfoBureau info(entree);
    ASSERT_TRUE(info.info) << "not a valid desktop entry: " << entree;
    EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info.info)), "Vantorel Dudivu");
    EXPECT_TRUE(info.lancee_par_la_session());
    GError* erreur = nullptr;
    ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info.info), nullptr, nullptr, &erreur))
        << (erreur ? erreur->message : "");
    EXPECT_EQ(programme.arguments(),
              (std::vector<std::string>{programme.chemin.string(), "--minimized"}));
}

TEST(EntreesAutostart, EteinteEtRallumee) {
    essai::Racines r;
    AutostartRegistry reg = r.registre_autostart();
    Autostart a(reg, {"Vantorel Dudivu", PROGRAMME, {"--minimized"}});
    const fs::path entree = r.autostart_machine() / FICHIER;
    ASSERT_TRUE(a.enable());

    // Switched off in the approval list, as Windows' own tools do: the session skips it.
    essai::poser(reg, Hive::LocalMachine, APPROVED_KEY, essai::binaire(ETEINT));
    EXPECT_FALSE(InfoBureau(entree).lancee_par_la_session());
    EXPECT_EQ(lire(reg, Hive::LocalMachine, APPROVED_KEY)->data, ETEINT);
    EXPECT_EQ(a.is_enabled(), false);
    ASSERT_TRUE(a.enable());
    EXPECT_TRUE(InfoBureau(entree).lancee_par_la_session());
    EXPECT_EQ(a.is_enabled(), true);

    // Turned off: no desktop entry remains, the approval waits; on again, both come back.
    ASSERT_TRUE(a.disable());
    EXPECT_EQ(entrees_de_bureau(r.autostart_machine()), std::vector<std::string>{});
    EXPECT_EQ(lire(reg, Hive::LocalMachine, APPROVED_KEY)->data, MARQUE);
    EXPECT_EQ(a.is_enabled(), false);
    ASSERT_TRUE(a.enable());
    EXPECT_TRUE(InfoBureau(entree).lancee_par_la_session());
    EXPECT_EQ(a.is_enabled(), true);
}

// The entry is the one truth: a switch or a command changed in the file by another tool is
// what reads back.
TEST(EntreesAutostart, LEntreeModifieeAilleursFaitFoi) {
    essai::Racines r;
    AutostartRegistry reg = r.registre_autostart();
    Autostart a(reg, {"Vantorel Dudivu", "/opt/vd/vantorel-dudivu", {"--minimized"}});
    ASSERT_TRUE(a.enable());
    const fs::path entree = r.autostart_machine() / FICHIER;
    auto modifier = [&](const char* cle, const char* valeur) {
        GKeyFile* f = g_key_file_new();
        ASSERT_TRUE(
            g_key_file_load_from_file(f, entree.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr));
        g_key_file_set_string(f, "Desktop Entry", cle, valeur);
        ASSERT_TRUE(g_key_file_save_to_file(f, entree.c_str(), nullptr));
        g_key_file_free(f);
    };
    modifier("X-GNOME-Autostart-enabled", "false");
    EXPECT_EQ(a.is_enabled(), false);
    modifier("X-GNOME-Autostart-enabled", "true");
    EXPECT_EQ(a.is_enabled(), true);
    modifier("Exec", "/usr/bin/autre \"un argument\" 100%%");
    EXPECT_EQ(read_registry_text(*lire(reg, Hive::LocalMachine, RUN_KEY)),
              "/usr/bin/autre \"un argument\" 100%");
}

// Root ignores file permissions: the refusal of the machine-wide folder is seen by a child
// that gives its privileges up, as an ordinary user logged on to a desktop.
TEST(EntreesAutostart, UtilisateurOrdinaireDansSonDossier) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to an unprivileged user";
    essai::Racines r;
    const StartupEntry e{"Vantorel Dudivu", PROGRAMME, {"--minimized"}};
    fs::create_directories(r.autostart_machine());
    fs::create_directories(r.base / "config");
    ASSERT_EQ(::chown((r.base / "config").c_str(), 65534, 65534), 0);

    auto en_utilisateur = [&](auto corps) {
        return essai::dans_un_enfant([&] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                return 10;
            AutostartRegistry reg = r.registre_autostart();
            return corps(Autostart(reg, e));
        });
    };
    EXPECT_EQ(en_utilisateur([](const Autostart& a) {
                  return !a.enable() ? 11 : a.is_enabled() != true ? 12 : 0;
              }),
              0);
    EXPECT_EQ(entrees_de_bureau(r.autostart_machine()), std::vector<std::string>{});
    EXPECT_TRUE(InfoBureau(r.autostart_utilisateur() / FICHIER).lancee_par_la_session());

    // An entry an administrator wrote stays when the user turns off: the user's goes, and
    // nothing left in the user's folder hides the machine-wide entry from the session.
    AutostartRegistry reg = r.registre_autostart();
    ASSERT_TRUE(Autostart(reg, e).enable());
    EXPECT_EQ(en_utilisateur([](const Autostart& a) {
                  return !a.disable() ? 13 : a.is_enabled() != true ? 14 : 0;
              }),
              0);
    EXPECT_EQ(entrees_de_bureau(r.autostart_utilisateur()), std::vector<std::string>{});
    EXPECT_TRUE(InfoBureau(r.autostart_machine() / FICHIER).lancee_par_la_session());
}

TEST(EntreesAutostart, AutresClesDansLesFichiers) {
    essai::Racines r;
    AutostartRegistry reg = r.registre_autostart();
    essai::poser(reg, Hive::CurrentUser, "SOFTWARE\\Autre", essai::sz("x"));
    EXPECT_TRUE(fs::exists(r.base / "user" / "SOFTWARE" / "Autre" / "@Vantorel Dudivu"));
    // Key names compare without regard to case, as Windows compares them.
    essai::poser(reg, Hive::CurrentUser, "software\\microsoft\\windows\\currentversion\\run",
                 essai::sz("x"));
    EXPECT_TRUE(fs::exists(r.autostart_utilisateur() / FICHIER));
}

TEST(LigneDeCommande, LectureALaWindows) {
    struct Cas {
        const char* texte;
        std::vector<std::string> programmes; // the paths that exist
        Argv attendu;
    };
    const Cas cas[] = {
        {"/opt/vd/x --minimized", {}, {"/opt/vd/x", "--minimized"}},
        // The whole path with blanks, never a shorter one that happens to exist.
        {"/a b/x --minimized", {"/a", "/a b/x"}, {"/a b/x", "--minimized"}},
        {"\"/a b/x\" --m", {}, {"/a b/x", "--m"}},
        {"x \"a b\" c\\\"d e\\\\\"f g\" \"\"", {}, {"x", "a b", "c\"d", "e\\f g", ""}},
        {"x a\\\\b \"c\"\"d\"", {}, {"x", "a\\\\b", "c\"d"}},
    };
    for (const auto& c : cas) {
        auto existe = [&](std::string_view p) {
            return std::find(c.programmes.begin(), c.programmes.end(), p) != c.programmes.end();
        };
        EXPECT_EQ(split_command_line(c.texte, existe), c.attendu) << c.texte;
    }
}

} // namespace
