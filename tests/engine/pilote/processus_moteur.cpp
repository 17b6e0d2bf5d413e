/*
 * Starts the engine executable with its standard streams piped and follows it from a test. lancer
 * spawns the child, may lower its descriptor limit, and waits for its listening line to read the
 * port. The constructor starts one reader thread per output stream. Both threads split text into
 * lines under one mutex and wake waiters through one condition variable. attendre_fin reaps the
 * child by polling, and the destructor kills and reaps a child not yet reaped.
 */
#include "tests/engine/pilote/processus_moteur.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

extern char** environ;

namespace vd::test {

namespace {

constexpr std::string_view MARQUE_ECOUTE = "à l'écoute sur ws://127.0.0.1:";

// Drops every inherited VD_MOTEUR_ entry before appending the additions, so a VD_MOTEUR_PORT=9000
// from the shell gives way to the added VD_MOTEUR_PORT=0.
std::vector<std::string> environnement_enfant(const std::map<std::string, std::string>& ajouts) {
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v) {
        if (!std::string_view{*v}.starts_with("VD_MOTEUR_")) {
            variables.emplace_back(*v);
        }
    }
    for (const auto& [nom, valeur] : ajouts) {
        variables.push_back(nom + "=" + valeur);
    }
    return variables;
}

// The pointers aim into textes, which must outlive the result unchanged; the final null ends the
// array, as posix_spawn requires.
std::vector<char*> pointeurs(std::vector<std::string>& textes) {
    std::vector<char*> resultat;
    for (auto& texte : textes) {
        resultat.push_back(texte.data());
    }
    resultat.push_back(nullptr);
    return resultat;
}

} // namespace

std::expected<std::unique_ptr<ProcessusMoteur>, std::string>
ProcessusMoteur::lancer(const Lancement& lancement) {
    std::array<int, 2> entree{}, sortie{}, erreur{};
    if (::pipe2(entree.data(), O_CLOEXEC) != 0 || ::pipe2(sortie.data(), O_CLOEXEC) != 0 ||
        ::pipe2(erreur.data(), O_CLOEXEC) != 0) {
        return std::unexpected(std::string{"pipe: "} + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, entree[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sortie[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, erreur[1], STDERR_FILENO);

    std::vector<std::string> argv{std::string{CHEMIN}};
    argv.insert(argv.end(), lancement.arguments.begin(), lancement.arguments.end());
    auto envp = environnement_enfant(lancement.environnement);
    auto argv_c = pointeurs(argv);
    auto envp_c = pointeurs(envp);

    pid_t enfant = 0;
    const int echec =
        ::posix_spawn(&enfant, argv_c[0], &actions, nullptr, argv_c.data(), envp_c.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here because, while the parent held the write ends, its readers
    // would never see end of file after the child exits.
    for (int fd : {entree[0], sortie[1], erreur[1]}) {
        ::close(fd);
    }
    if (echec != 0) {
        for (int fd : {entree[1], sortie[0], erreur[0]}) {
            ::close(fd);
        }
        return std::unexpected(std::string{"posix_spawn: "} + std::strerror(echec));
    }
    if (lancement.descripteurs_max) {
        // Set before the engine has opened more than its standard streams and its listening
        // socket, which is all that matters: the limit bites on the clients' connections.
        rlimit limite{};
        ::prlimit(enfant, RLIMIT_NOFILE, nullptr, &limite);
        // The hard limit is kept and the soft one is capped at it: a request of 1024 with a hard
        // limit of 524288 gives 1024.
        limite.rlim_cur = std::min(*lancement.descripteurs_max, limite.rlim_max);
        if (::prlimit(enfant, RLIMIT_NOFILE, &limite, nullptr) != 0) {
            ::kill(enfant, SIGKILL);
            ::waitpid(enfant, nullptr, 0);
            for (int fd : {entree[1], sortie[0], erreur[0]}) {
                ::close(fd);
            }
            return std::unexpected(std::string{"prlimit: "} + std::strerror(errno));
        }
    }
    if (!lancement.sorties_lues) {
        ::close(sortie[0]);
        ::close(erreur[0]);
        sortie[0] = erreur[0] = -1; // the readers then end at once
    }
    // From here the object owns the child: an early return destroys it, which kills and reaps the
    // engine.
    auto processus = std::make_unique<ProcessusMoteur>(enfant, entree[1], sortie[0], erreur[0]);
    if (lancement.attendre_ecoute) {
        if (!processus->attendre_sortie(MARQUE_ECOUTE)) {
            return std::unexpected("le moteur n'a pas annoncé son écoute");
        }
        // The last matching line wins. from_chars reads the digits up to the first other
        // character, so ":40123" gives 40123, and it leaves port_ at 0 when no digits follow or
        // they overflow.
        for (const auto& ligne : processus->lignes_sortie()) {
            if (auto debut = ligne.find(MARQUE_ECOUTE); debut != std::string::npos) {
                const char* chiffres = ligne.data() + debut + MARQUE_ECOUTE.size();
                std::from_chars(chiffres, ligne.data() + ligne.size(), processus->port_);
            }
        }
    }
    return processus;
}

// The threads start here and use verrou_, changement_ and both Flux members. These are declared
// before the threads, so they are built before either thread runs.
ProcessusMoteur::ProcessusMoteur(pid_t pid, int entree, int sortie, int erreur)
    : pid_{pid}, entree_{entree}, lecteur_sortie_{[this, sortie] { lire(sortie, sortie_); }},
      lecteur_erreur_{[this, erreur] { lire(erreur, erreur_); }} {}

ProcessusMoteur::~ProcessusMoteur() {
    // A child that attendre_fin already reaped is not signalled again; the reader threads are
    // joined as members after this body.
    if (!fin_) {
        ::kill(pid_, SIGKILL);
        attendre_fin(10s);
    }
    fermer_entree();
    // The readers end at the end of the pipes, which the child's end has closed.
}

// One thread per stream reads until end of file or an error, retrying interrupted reads. Each line
// is published without its newline, and trailing text with no newline becomes a last line before
// fini is set.
void ProcessusMoteur::lire(int fd, Flux& flux) {
    std::string ligne;
    std::array<char, 4096> tampon{};
    for (;;) {
        const auto lus = ::read(fd, tampon.data(), tampon.size());
        if (lus < 0 && errno == EINTR) {
            continue;
        }
        if (lus <= 0) {
            break;
        }
        for (char c : std::string_view{tampon.data(), static_cast<std::size_t>(lus)}) {
            if (c != '\n') {
                ligne.push_back(c);
                continue;
            }
            std::lock_guard garde{verrou_};
            flux.lignes.push_back(std::move(ligne));
            ligne.clear();
            changement_.notify_all();
        }
    }
    ::close(fd);
    std::lock_guard garde{verrou_};
    if (!ligne.empty()) {
        flux.lignes.push_back(std::move(ligne));
    }
    flux.fini = true;
    changement_.notify_all();
}

// Stops silently when write fails, as it does after fermer_entree has set the descriptor to -1.
void ProcessusMoteur::ecrire_entree(std::string_view texte) {
    while (!texte.empty()) {
        const auto ecrits = ::write(entree_, texte.data(), texte.size());
        if (ecrits <= 0) {
            return;
        }
        texte.remove_prefix(static_cast<std::size_t>(ecrits));
    }
}

void ProcessusMoteur::fermer_entree() {
    if (entree_ >= 0) {
        ::close(entree_);
        entree_ = -1;
    }
}

void ProcessusMoteur::signaler(int signal) {
    ::kill(pid_, signal);
}

// Polls waitpid every 200 microseconds. Once the child is reaped, fin_ holds its exit code or
// ending signal, and the call waits, within the same deadline, for both readers to finish. Later
// calls return fin_ at once.
std::optional<Fin> ProcessusMoteur::attendre_fin(std::chrono::milliseconds delai) {
    const auto limite = std::chrono::steady_clock::now() + delai;
    while (!fin_) {
        int statut = 0;
        const pid_t fini = ::waitpid(pid_, &statut, WNOHANG);
        if (fini == pid_) {
            fin_ = WIFEXITED(statut) ? Fin{.code = WEXITSTATUS(statut), .signal = std::nullopt}
                                     : Fin{.code = std::nullopt, .signal = WTERMSIG(statut)};
            // Its last lines are read before the end is reported, so counts of lines are final.
            std::unique_lock garde{verrou_};
            changement_.wait_until(garde, limite, [&] { return sortie_.fini && erreur_.fini; });
        } else if (std::chrono::steady_clock::now() >= limite) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(200us);
        }
    }
    return fin_;
}

std::vector<std::string> ProcessusMoteur::lignes_sortie() const {
    std::lock_guard garde{verrou_};
    return sortie_.lignes;
}

std::vector<std::string> ProcessusMoteur::lignes_erreur() const {
    std::lock_guard garde{verrou_};
    return erreur_.lignes;
}

// True only once the count is reached: with nombre 2 and a stream that ended after one line, it
// returns false early.
bool ProcessusMoteur::attendre_lignes_erreur(std::size_t nombre,
                                             std::chrono::milliseconds delai) const {
    std::unique_lock garde{verrou_};
    return changement_.wait_for(garde, delai, [&] {
        return erreur_.lignes.size() >= nombre || erreur_.fini;
    }) && erreur_.lignes.size() >= nombre;
}

// Searches every line received so far, so a line written before the call still counts; the wait
// also ends when standard output ends.
bool ProcessusMoteur::attendre_sortie(std::string_view texte,
                                      std::chrono::milliseconds delai) const {
    std::unique_lock garde{verrou_};
    const auto trouvee = [&] {
        return std::any_of(sortie_.lignes.begin(), sortie_.lignes.end(), [&](const auto& ligne) {
            return ligne.find(texte) != std::string::npos;
        });
    };
    changement_.wait_for(garde, delai, [&] { return trouvee() || sortie_.fini; });
    return trouvee();
}

} // namespace vd::test
