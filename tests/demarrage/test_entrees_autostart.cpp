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
#include <map>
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

// Runs `corps` on the entry's switch as the unprivileged user 65534, in a child; 10 when the
// switch of user fails, otherwise what `corps` returns.
template <typename Corps>
int en_utilisateur_ordinaire(const essai::Racines& r, const StartupEntry& e, Corps corps) {
    return essai::dans_un_enfant([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 10;
        AutostartRegistry reg = r.registre_autostart();
        return corps(Autostart(reg, e));
    });
}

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

// A program in `dossier` under `base`, recording the arguments it was started with.
struct ProgrammeTemoin {
    fs::path chemin, sortie;
    ProgrammeTemoin(const fs::path& base, const std::string& dossier) {
        fs::create_directories(base / dossier);
        chemin = base / dossier / "vantorel dudivu";
        sortie = base / "arguments";
        std::ofstream(chemin) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << sortie.string()
                              << ".tmp' && mv '" << sortie.string() << ".tmp' '" << sortie.string()
                              << "'\n";
        fs::permissions(chemin, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    }
    // The program's path and arguments once started, waiting for them generously; the record
    // is taken, so that the next launch writes its own.
    std::vector<std::string> arguments() const {
        for (int i = 0; i < 300 && !fs::exists(sortie); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<std::string> lignes;
        std::ifstream in(sortie);
        for (std::string l; std::getline(in, l);)
            lignes.push_back(l);
        fs::remove(sortie);
        return lignes;
    }
};

// Folders whose names every launcher reads its own way: blanks, '%', quotes, '$', backslashes
// (one before a letter that C escapes would take), the other characters the Desktop Entry rules
// reserve, and the ones a wrapper program such as env would take for its own.
const char* const DOSSIERS_ETRANGES[] = {
    "Mes Programmes 100% \"vrais\" $HOME \\x",
    "100% sure",
    "100%% sure %u %f",
    "dollar $0 $@ ${HOME}",
    "guillemets \" et ' et `date`",
    "barre \\b \\\\ \\n \\",
    "r\xC3\xA9serv\xC3\xA9s ; # * ? ( ) < > | & ~",
    "a=b -- -x",
};

struct Sortie {
    int statut = -1;
    std::string texte; // standard output and error together
};

// Runs a program of the system with `argv`, with `env` added to this process's environment.
Sortie lancer(const std::vector<std::string>& argv,
              const std::vector<std::pair<std::string, std::string>>& env = {}) {
    std::vector<gchar*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<gchar*>(a.c_str()));
    args.push_back(nullptr);
    gchar** environnement = g_get_environ();
    for (const auto& [nom, valeur] : env)
        environnement = g_environ_setenv(environnement, nom.c_str(), valeur.c_str(), TRUE);
    gchar* sortie = nullptr;
    gchar* erreurs = nullptr;
    Sortie s;
    GError* erreur = nullptr;
    if (!g_spawn_sync(nullptr, args.data(), environnement, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                      &sortie, &erreurs, &s.statut, &erreur)) {
        s.texte = erreur->message;
        g_error_free(erreur);
    } else {
        s.texte = std::string(sortie) + erreurs;
    }
    g_free(sortie);
    g_free(erreurs);
    g_strfreev(environnement);
    return s;
}

constexpr const char* GENERATEUR = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator";

// The units systemd's generator makes of the two autostart folders, as a session's service
// manager does at log-on: the unit file's name and its ExecStart line.
std::map<std::string, std::string> unites_du_generateur(const essai::Racines& r) {
    const fs::path sortie = r.base / "unites";
    fs::remove_all(sortie);
    for (const char* d : {"normal", "early", "late"})
        fs::create_directories(sortie / d);
    const auto s = lancer({GENERATEUR, sortie / "normal", sortie / "early", sortie / "late"},
                          {{"XDG_CONFIG_HOME", r.autostart_utilisateur().parent_path()},
                           {"XDG_CONFIG_DIRS", r.autostart_machine().parent_path()}});
    EXPECT_EQ(s.statut, 0) << s.texte;
    std::map<std::string, std::string> unites;
    for (const auto& e : fs::recursive_directory_iterator(sortie))
        if (e.path().extension() == ".service") {
            std::ifstream in(e.path());
            for (std::string l; std::getline(in, l);)
                if (l.starts_with("ExecStart="))
                    unites[e.path().filename()] = l.substr(10);
        }
    return unites;
}

// An ExecStart command line read by systemd's rules for the forms whose meaning is plain:
// prefixes, blanks, double quotes with \" and \\ in them, and %% for '%'. Anything else (other
// escapes or specifiers, variables) gives nothing, so a form of uncertain meaning fails.
std::optional<Argv> commande_d_unite(std::string_view ligne) {
    while (!ligne.empty() && std::string_view("@-:+!").find(ligne.front()) != std::string_view::npos)
        ligne.remove_prefix(1);
    Argv argv;
    std::size_t i = 0;
    while (i < ligne.size()) {
        if (ligne[i] == ' ') {
            ++i;
            continue;
        }
        std::string mot;
        const bool cite = ligne[i] == '"';
        i += cite;
        for (; i < ligne.size() && (cite ? ligne[i] != '"' : ligne[i] != ' '); ++i) {
            char c = ligne[i];
            if (c == '\\') {
                if (i + 1 == ligne.size() || (ligne[i + 1] != '\\' && ligne[i + 1] != '"'))
                    return std::nullopt;
                c = ligne[++i];
            } else if (c == '%') {
                if (i + 1 == ligne.size() || ligne[i + 1] != '%')
                    return std::nullopt;
                ++i;
            } else if (c == '$') {
                return std::nullopt;
            }
            mot += c;
        }
        if (cite && i++ == ligne.size())
            return std::nullopt;
        argv.push_back(std::move(mot));
    }
    return argv;
}

// The written entry is valid and starts the program with its argument under GLib's launcher
// (`gio launch`), dex, and the unit systemd's generator makes of it; and its value reads back
// as written.
TEST(EntreesAutostart, ChaqueLanceurLanceLeMemeProgramme) {
    const bool generateur = fs::exists(GENERATEUR);
    for (const char* dossier : DOSSIERS_ETRANGES) {
        SCOPED_TRACE(dossier);
        essai::Racines r;
        ProgrammeTemoin programme(r.base, dossier);
        // The program started (argv[0] may be the link that stands for it) and its arguments.
        auto lance = [&](Argv vu) {
            std::error_code ec;
            if (!vu.empty() && fs::equivalent(vu[0], programme.chemin, ec))
                vu[0] = programme.chemin.string();
            return vu;
        };
        const Argv attendu{programme.chemin.string(), "--minimized"};
        AutostartRegistry reg = r.registre_autostart();
        Autostart a(reg, {"Vantorel Dudivu", programme.chemin.string(), {"--minimized"}});
        ASSERT_TRUE(a.enable());
        EXPECT_EQ(a.is_enabled(), true);
        const auto run = lire(reg, Hive::LocalMachine, RUN_KEY);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->type, ValueType::Sz);
        EXPECT_EQ(run->data, to_registry_text(programme.chemin.string() + " --minimized"));
        EXPECT_EQ(lire(reg, Hive::LocalMachine, APPROVED_KEY)->data, MARQUE);
        EXPECT_EQ(entrees_de_bureau(r.autostart_utilisateur()), std::vector<std::string>{});

        const fs::path entree = r.autostart_machine() / FICHIER;
        const auto valide = lancer({"desktop-file-validate", entree});
        EXPECT_EQ(valide.statut, 0) << valide.texte;
        EXPECT_EQ(valide.texte, "");
        InfoBureau info(entree);
        ASSERT_TRUE(info.info) << "GLib does not load " << entree;
        EXPECT_TRUE(info.lancee_par_la_session());

        const auto gio = lancer({"gio", "launch", entree});
        EXPECT_EQ(gio.statut, 0) << gio.texte;
        EXPECT_EQ(lance(programme.arguments()), attendu) << "gio launch";
        const auto dex = lancer({"dex", entree});
        EXPECT_EQ(dex.statut, 0) << dex.texte;
        EXPECT_EQ(lance(programme.arguments()), attendu) << "dex";
        if (!generateur)
            continue;
        const auto unites = unites_du_generateur(r);
        ASSERT_EQ(unites.size(), 1u);
        const auto commande = commande_d_unite(unites.begin()->second);
        ASSERT_TRUE(commande) << "ExecStart=" << unites.begin()->second;
        std::vector<std::string> argv = *commande;
        const auto unite = lancer(argv);
        EXPECT_EQ(unite.statut, 0) << unite.texte;
        EXPECT_EQ(lance(programme.arguments()), attendu) << "ExecStart=" << unites.begin()->second;
    }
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

    auto en_utilisateur = [&](auto corps) { return en_utilisateur_ordinaire(r, e, corps); };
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

// An administrator's entry, and the user's own switched off by another tool (Hidden=true, as
// the rule for hiding a system entry says) while the page still shows "on": the page's "off"
// must leave the session starting nothing, and read back as off.
TEST(EntreesAutostart, InterrupteurPerimeSurEntreeDeLAdministrateur) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to an unprivileged user";
    essai::Racines r;
    const StartupEntry e{"Vantorel Dudivu", PROGRAMME, {"--minimized"}};
    fs::create_directories(r.base / "config");
    ASSERT_EQ(::chown((r.base / "config").c_str(), 65534, 65534), 0);
    AutostartRegistry reg = r.registre_autostart();
    ASSERT_TRUE(Autostart(reg, e).enable()); // as root: the machine-wide entry
    auto en_utilisateur = [&](auto corps) { return en_utilisateur_ordinaire(r, e, corps); };
    ASSERT_EQ(en_utilisateur([](const Autostart& a) { return a.enable() ? 0 : 11; }), 0);
    const fs::path entree = r.autostart_utilisateur() / FICHIER;
    ASSERT_TRUE(fs::exists(entree));
    GKeyFile* f = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(f, entree.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr));
    g_key_file_set_boolean(f, "Desktop Entry", "Hidden", true);
    ASSERT_TRUE(g_key_file_save_to_file(f, entree.c_str(), nullptr));
    g_key_file_free(f);

    EXPECT_EQ(en_utilisateur([](const Autostart& a) {
                  return !a.disable() ? 12 : a.is_enabled() != false ? 13 : 0;
              }),
              0);
    // What the session starts at log-on: GLib's reading (the user's entry overrides the
    // machine-wide one of its name), dex's autostart run and systemd's generator.
    ASSERT_TRUE(fs::exists(entree)) << "nothing hides the machine-wide entry";
    InfoBureau cachee(entree);
    ASSERT_TRUE(cachee.info) << "GLib does not load " << entree;
    EXPECT_TRUE(g_desktop_app_info_get_is_hidden(cachee.info));
    const auto dex = lancer({"dex", "--autostart", "--dry-run", "--search-paths",
                             r.autostart_utilisateur().string() + ":" +
                                 r.autostart_machine().string()});
    EXPECT_EQ(dex.texte.find(PROGRAMME), std::string::npos) << dex.texte;
    if (fs::exists(GENERATEUR)) {
        EXPECT_EQ(unites_du_generateur(r), (std::map<std::string, std::string>{}));
    }

    // On again from the page: the user's entry starts, and reads back as on.
    EXPECT_EQ(en_utilisateur([](const Autostart& a) {
                  return !a.enable() ? 14 : a.is_enabled() != true ? 15 : 0;
              }),
              0);
    EXPECT_TRUE(InfoBureau(entree).lancee_par_la_session());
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
