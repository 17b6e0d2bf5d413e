// Starts the real engine executable as a child process with piped standard streams, the way
// the host does, and lets a test watch and end it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vd::test {

using namespace std::chrono_literals;

struct Lancement {
    // Arguments after the program name.
    std::vector<std::string> arguments{"--managed"};
    // Environment variables set for the engine on top of the test's own (where every
    // VD_MOTEUR_* is removed). By default: a free port, simulator and panel already there,
    // and a panel that never acts on its own, so a test sees only what it causes.
    std::map<std::string, std::string> environnement{{"VD_MOTEUR_PORT", "0"},
                                                     {"VD_MOTEUR_DELAI_SIM_MS", "0"},
                                                     {"VD_MOTEUR_DELAI_PANNEAU_MS", "0"},
                                                     {"VD_MOTEUR_PERIODE_PANNEAU_MS", "0"}};
    // Wait for the "listening" line and read the port from it.
    bool attendre_ecoute = true;
    // False: the reading ends of its output and error pipes are closed at once, as when the
    // host has gone, so every write of the engine there fails.
    bool sorties_lues = true;
    // The engine's limit of open descriptors, as a desktop session sets it; the test's own when
    // absent.
    std::optional<rlim_t> descripteurs_max;
};

// The outcome of a child: its exit code, or the signal that ended it.
struct Fin {
    std::optional<int> code;
    std::optional<int> signal;
};

class ProcessusMoteur {
  public:
    static constexpr std::string_view CHEMIN = VD_CHEMIN_MOTEUR;

    // The error says why the engine could not be started or did not start listening.
    static std::expected<std::unique_ptr<ProcessusMoteur>, std::string>
    lancer(const Lancement& lancement = {});

    ProcessusMoteur(pid_t pid, int entree, int sortie, int erreur);
    // Kills the engine if it still runs, and reaps it.
    ~ProcessusMoteur();
    ProcessusMoteur(const ProcessusMoteur&) = delete;
    ProcessusMoteur& operator=(const ProcessusMoteur&) = delete;

    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }

    void ecrire_entree(std::string_view texte);
    void fermer_entree();
    void signaler(int signal);

    // Waits for the end, and for the last lines of its output; nothing when the engine still
    // runs after `delai`.
    std::optional<Fin> attendre_fin(std::chrono::milliseconds delai = 5s);

    std::vector<std::string> lignes_sortie() const;
    std::vector<std::string> lignes_erreur() const;
    // Waits until standard error holds at least `nombre` lines; false after `delai`.
    bool attendre_lignes_erreur(std::size_t nombre, std::chrono::milliseconds delai = 5s) const;
    // Waits for a standard-output line containing `texte`; false after `delai` or at its end.
    bool attendre_sortie(std::string_view texte, std::chrono::milliseconds delai = 5s) const;

  private:
    struct Flux {
        std::vector<std::string> lignes;
        bool fini = false;
    };
    void lire(int fd, Flux& flux);

    pid_t pid_;
    int entree_;
    std::optional<Fin> fin_;
    std::uint16_t port_ = 0;
    mutable std::mutex verrou_;
    mutable std::condition_variable changement_;
    Flux sortie_;
    Flux erreur_;
    std::jthread lecteur_sortie_;
    std::jthread lecteur_erreur_;
};

} // namespace vd::test
