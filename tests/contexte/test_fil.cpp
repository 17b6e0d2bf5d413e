// The context thread and the start-up failures, run in processes of their own.
#include "config/contexte/contexte.hpp"
#include "platform/core/context/thread.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The exit code of a probe run and the text it wrote to standard output and to standard error.
struct Sortie {
    int code;
    std::string out, err;
};

// Reads the whole file; a file that cannot be opened yields an empty string.
std::string lire(const std::string& chemin) {
    std::ifstream f(chemin);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs through the shell. Output goes to two files named after this test process's pid, so each
// call overwrites the files of the one before. Arguments are pasted in unquoted, which is why the
// cases quote their own. The code is -1 when the child did not exit normally.
Sortie lancer(const std::string& programme, const std::string& arguments = "") {
    const std::string base = ::testing::TempDir() + "/sonde_" + std::to_string(::getpid());
    const std::string commande =
        programme + " " + arguments + " >" + base + ".out 2>" + base + ".err";
    const int statut = std::system(commande.c_str());
    return {WIFEXITED(statut) ? WEXITSTATUS(statut) : -1, lire(base + ".out"), lire(base + ".err")};
}

// 8'388'608 is 8 × 1024 × 1024 bytes, the size requested through vd::PILE_CONTEXTE and read back
// from inside the thread.
TEST(FilContexte, PileDeHuitMio) {
    std::size_t pile = 0;
    auto lance = desk::run_on_thread_and_join("essai", vd::PILE_CONTEXTE,
                                              [&] { pile = desk::current_thread_stack_size(); });
    ASSERT_TRUE(lance);
    EXPECT_EQ(pile, 8'388'608u);
}

TEST(FilContexte, ContexteCompletAvecLesConstantesDuProgramme) {
    const Sortie s = lancer(VD_SONDE_CONTEXTE);
    EXPECT_EQ(s.code, 0) << s.err;
    EXPECT_EQ(s.out, "icone=oui version=0.2.0\n");
    EXPECT_EQ(s.err, "");
}

TEST(FilContexte, SansRessourceIconeLeContexteEstConstruitSansIcone) {
    const Sortie s = lancer(VD_SONDE_SANS_ICONE);
    EXPECT_EQ(s.code, 0) << s.err;
    EXPECT_EQ(s.out, "icone=non version=0.2.0\n");
    EXPECT_EQ(s.err, ""); // the warning is lost: no log exists yet
}

struct CasEchec {
    const char* arguments;
    const char* dans_le_rapport;
};

// Each case gives one unreadable constant: a version without a patch number, a port above 65535,
// text that is not a URL, and a pattern with an unclosed bracket.
TEST(FilContexte, ConstanteIllisibleTermineAvec101) {
    const CasEchec cas[] = {
        {"0.2 http://localhost:1430/ main", "SemVerError"},
        {"0.2.0 'http://localhost:99999/' main", "invalid port"},
        {"0.2.0 'pas une url' main", "invalid URL"},
        {"0.2.0 http://localhost:1430/ 'ma[in'", "GlobError"},
    };
    for (const auto& c : cas) {
        const Sortie s = lancer(VD_SONDE_CONTEXTE, c.arguments);
        EXPECT_EQ(s.code, 101) << c.arguments;
        EXPECT_EQ(s.out, "") << c.arguments;
        EXPECT_NE(s.err.find(c.dans_le_rapport), std::string::npos) << s.err;
        // The literal is split after the escape because "\xA9chou" would read the letter c as a
        // further hex digit.
        EXPECT_NE(s.err.find("le contexte de l'application a \xC3\xA9" "chou\xC3\xA9"),
                  std::string::npos)
            << s.err;
    }
}

// Asks for a stack of 1099511627776000 bytes, which cannot be created; rfind with position 0
// checks that the report starts with the given text.
TEST(FilContexte, FilImpossibleACreerTermineAvec101) {
    const Sortie s = lancer(VD_SONDE_CONTEXTE, "0.2.0 http://localhost:1430/ main 1099511627776000");
    EXPECT_EQ(s.code, 101);
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(s.err.rfind("unable to create thread with 8MiB stack: ", 0), 0u) << s.err;
    EXPECT_NE(s.err.find("(os error "), std::string::npos) << s.err;
}

} // namespace
