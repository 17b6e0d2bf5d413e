// The file-backed registry for real: values on disk, atomic replacement, error codes, and a
// machine-wide hive that refuses an ordinary user.
#include "platform/core/app/paths.hpp"
#include "platform/core/autostart/autostart.hpp"
#include "racines.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace desk;
using namespace desk::registry;

using essai::Racines;

TEST(RegistreFichiers, ValeursClesEtErreurs) {
    Racines r;
    FileRegistry reg = r.registre();
    EXPECT_EQ(reg.open_key(Hive::CurrentUser, "A\\B", KEY_READ, Disposition::OpenExisting).error(),
              NOT_FOUND);
    auto cle = reg.open_key(Hive::CurrentUser, "A\\B", KEY_READ_WRITE, Disposition::CreateIfMissing);
    ASSERT_TRUE(cle);
    const std::vector<std::uint8_t> data{1, 2, 3};
    ASSERT_TRUE((*cle)->set_value("nom/avec%signes", ValueType::Binary, data));
    ASSERT_TRUE((*cle)->set_value("nom/avec%signes", ValueType::Binary, data)); // replaced
    auto lu = (*cle)->query_value("nom/avec%signes");
    ASSERT_TRUE(lu);
    EXPECT_EQ(lu->type, ValueType::Binary);
    EXPECT_EQ(lu->data, data);
    EXPECT_EQ((*cle)->query_value("absente").error(), NOT_FOUND);
    ASSERT_TRUE((*cle)->delete_value("nom/avec%signes"));
    EXPECT_EQ((*cle)->delete_value("nom/avec%signes").error(), NOT_FOUND);
    // No temporary file is left behind by the writes.
    for (const auto& e : fs::directory_iterator(r.base / "user" / "A" / "B"))
        ADD_FAILURE() << e.path();
    auto lecture = reg.open_key(Hive::CurrentUser, "A\\B", KEY_READ, Disposition::OpenExisting);
    EXPECT_EQ((*lecture)->set_value("x", ValueType::Sz, data).error(), ACCESS_DENIED);
}

TEST(RegistreFichiers, ScenarioCompletDuDemarrage) {
    Racines r;
    FileRegistry reg = r.registre();
    ASSERT_TRUE(reg.open_key(Hive::CurrentUser, APPROVED_KEY, KEY_READ_WRITE,
                             Disposition::CreateIfMissing));
    Autostart a(reg, {"Vantorel Dudivu", "/opt/Vantorel Dudivu/vantorel-dudivu", {"--minimized"}});
    ASSERT_TRUE(a.enable());
    EXPECT_EQ(a.is_enabled(), true);
    EXPECT_TRUE(fs::exists(r.base / "machine" / "SOFTWARE" / "Microsoft" / "Windows" /
                           "CurrentVersion" / "Run" / "@Vantorel Dudivu"));
    ASSERT_TRUE(a.disable());
    EXPECT_EQ(a.is_enabled(), false);
}

// As an ordinary user the machine-wide hive, owned by root and not writable by others,
// refuses the write and the entry lands in the user's hive. Root ignores file permissions,
// so this runs in a child that gives its privileges up.
TEST(RegistreFichiers, RucheMachineRefuseeAUnUtilisateurOrdinaire) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to an unprivileged user";
    Racines r;
    fs::create_directories(r.base / "machine");
    fs::permissions(r.base / "machine", fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
    fs::create_directories(r.base / "user");
    ASSERT_EQ(::chown((r.base / "user").c_str(), 65534, 65534), 0);

    const pid_t enfant = ::fork();
    if (enfant == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        FileRegistry reg = r.registre();
        Autostart a(reg, {"Vantorel Dudivu", "/opt/vd", {"--minimized"}});
        if (!a.enable())
            ::_exit(11);
        auto lu = a.is_enabled();
        if (!lu || !*lu)
            ::_exit(12);
        ::_exit(0);
    }
    int statut = 0;
    ::waitpid(enfant, &statut, 0);
    ASSERT_TRUE(WIFEXITED(statut));
    EXPECT_EQ(WEXITSTATUS(statut), 0);
    EXPECT_FALSE(fs::exists(r.base / "machine" / "SOFTWARE"));
    EXPECT_TRUE(fs::exists(r.base / "user" / "SOFTWARE" / "Microsoft" / "Windows" /
                           "CurrentVersion" / "Run" / "@Vantorel Dudivu"));
}

// The registry's user hive and the first-launch marker live in one configuration folder, or,
// when there is none to be told (no absolute $HOME nor $XDG_CONFIG_HOME), neither writes
// anything: the hive answers PATH_NOT_FOUND where it once used /.config.
TEST(RegistreFichiers, UnSeulDossierDeConfiguration) {
    struct Cas {
        const char* home;       // nullptr: unset
        const char* xdg_config; // nullptr: unset
        const char* attendu;    // the configuration folder; nullptr: none
    };
    const Cas cas[] = {
        {nullptr, nullptr, nullptr},
        {"relatif/maison", nullptr, nullptr},
        {"", "", nullptr},
        {nullptr, "relatif", nullptr},
        {"/maison/jo", nullptr, "/maison/jo/.config"},
        {"/maison/jo", "relatif", "/maison/jo/.config"},
        {nullptr, "/cfg", "/cfg"},
    };
    for (const auto& c : cas) {
        const int verdict = essai::dans_un_enfant([&] {
            auto poser = [](const char* nom, const char* valeur) {
                valeur ? ::setenv(nom, valeur, 1) : ::unsetenv(nom);
            };
            poser("HOME", c.home);
            poser("XDG_CONFIG_HOME", c.xdg_config);
            ::unsetenv("DESK_REGISTRY_USER");
            const auto dossier = desk::Paths("com.vantorel.dudivu").roaming_data_dir();
            const auto fichiers = FileRegistry::from_environment().root(Hive::CurrentUser);
            const auto entrees =
                AutostartRegistry::from_environment().autostart_folder(Hive::CurrentUser);
            if (!c.attendu)
                return dossier ? 10
                       : fichiers || fichiers.error() != PATH_NOT_FOUND ? 11
                       : entrees || entrees.error() != PATH_NOT_FOUND   ? 12
                                                                        : 0;
            return !dossier || *dossier != c.attendu                       ? 20
                   : !fichiers || *fichiers != *dossier / "desk/registry" ? 21
                   : !entrees || *entrees != *dossier / "autostart"       ? 22
                                                                          : 0;
        });
        EXPECT_EQ(verdict, 0) << "HOME=" << (c.home ? c.home : "(unset)")
                              << " XDG_CONFIG_HOME=" << (c.xdg_config ? c.xdg_config : "(unset)");
    }
    // Through the service: turned on without a user folder, nothing is written anywhere.
    Racines r;
    const int verdict = essai::dans_un_enfant([&] {
        ::unsetenv("HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        FileRegistry fichiers(r.base / "machine", std::unexpected(std::string("no HOME")));
        AutostartRegistry reg(fichiers, r.autostart_machine(),
                              std::unexpected(std::string("no HOME")));
        auto cle = reg.open_key(Hive::CurrentUser, RUN_KEY, KEY_READ_WRITE,
                                Disposition::CreateIfMissing);
        return cle || cle.error() != PATH_NOT_FOUND ? 30 : 0;
    });
    EXPECT_EQ(verdict, 0);
}

} // namespace
