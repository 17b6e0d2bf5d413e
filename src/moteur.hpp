// The engine supervisor: the engine program started beside the host, its output relayed to the
// log, new starts after ends nobody asked for, and its stop when the application quits.
#pragma once

#include "platform/core/process/child_events.hpp"
#include "platform/core/process/child_handle.hpp"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace desk {
class HostHandle;
}

namespace vd {

inline constexpr std::string_view NOM_MOTEUR = "vantorel_dudivu_moteur";
inline constexpr std::string_view ARGUMENT_MOTEUR = "--managed";
inline constexpr std::string_view LIGNE_ARRET = "shutdown\n";
inline constexpr std::string_view COMMANDE_TASKKILL = "taskkill";

// Most restarts in the life of the process; the count is never reset.
inline constexpr std::uint32_t MAX_RELANCES = 5;
// Wait between an end nobody asked for and the restart it leads to.
inline constexpr std::chrono::seconds DELAI_RELANCE{2};
// Time the engine gets to stop by itself after "shutdown" before it is ended by force.
inline constexpr std::chrono::milliseconds DELAI_ARRET{500};

// Set once, when the stop at exit takes an engine; never cleared. An engine end seen while it is
// set was asked for.
inline std::atomic<bool> ARRET_DEMANDE{false};
// Ends nobody asked for so far, each counted by planifier_relance; never reset.
inline std::atomic<std::uint32_t> RELANCES{0};

// The engine the host runs, registered in the application's state: a lock around the engine's
// handle, empty until the first launch. An engine that has ended stays here until the next
// launch replaces it, the stop at exit takes it, or no restart is to follow it (given up, or
// failed to start), when it is let go. Dropping a handle never ends its engine.
class Moteur {
    struct Etat;

  public:
    Moteur();
    Moteur(Moteur&&) noexcept;
    Moteur& operator=(Moteur&&) noexcept;
    ~Moteur();

    // Holds the lock for its life. Nothing done under it can fail; should an exception ever
    // leave a scope that holds it, the lock is marked poisoned for good, and launches and the
    // stop leave the held engine alone from then on.
    class Acces {
      public:
        explicit Acces(Etat& etat);
        Acces(const Acces&) = delete;
        Acces& operator=(const Acces&) = delete;
        ~Acces();

        bool empoisonne() const;
        std::optional<desk::ChildHandle>& enfant();

        // Launches between their start and the moment their engine is stored or stopped; the
        // stop at exit waits for them, so that none can leave an engine behind it.
        void commencer_lancement();
        void finir_lancement();
        unsigned lancements_en_cours() const;
        // Waits, without the lock meanwhile, until no launch is under way.
        void attendre_lancements();

      private:
        Etat& etat_;
        std::unique_lock<std::mutex> verrou_;
        int exceptions_;
    };

    Acces acceder();

  private:
    std::unique_ptr<Etat> etat_;
};

// Starts the engine beside the host with "--managed", stores it in the registered Moteur (the
// handle it replaces is released, not stopped) and starts surveiller_moteur on its events. Any
// thread. Errors: "sidecar introuvable : …" or "lancement impossible : …"; Moteur is then
// unchanged. Once the stop at exit has begun it launches nothing, and an engine launched while
// the stop began is stopped here instead of being stored.
std::expected<void, std::string> lancer_moteur(const desk::HostHandle& host);

// The task that watches one engine: its output lines to the log, one line at its end, and a
// restart planned when nobody asked for that end. Runs on the asynchronous runtime.
boost::asio::awaitable<void> surveiller_moteur(desk::HostHandle host, desk::ChildEvents events);

// Counts an end nobody asked for and, while restarts are left, has relancer_moteur launch the
// engine again on a thread of its own; otherwise logs that it gives up and lets go of the ended
// engine's handle. Returns at once.
void planifier_relance(desk::HostHandle host);

// Body of a restart thread: waits DELAI_RELANCE, then launches unless the stop has begun.
void relancer_moteur(desk::HostHandle host, std::uint32_t n);

// Stops the engine at exit, on the main thread: "shutdown" on its input, DELAI_ARRET, taskkill
// of its whole tree, then a forced end. Returns once no engine is left, at once when none was
// held. Every failure is ignored.
void arreter_moteur(const desk::HostHandle& host);

// The exit code as the end line shows it: "Some(<code>)", or "None" without a code.
struct CodeDeFin {
    std::optional<std::int32_t> code;
};
std::string texte_code(CodeDeFin fin);

} // namespace vd
