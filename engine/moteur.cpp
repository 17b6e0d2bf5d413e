/*
 * Runs the engine on a single-threaded `io_context`. `executer` schedules the simulator's arrival
 * and the panel's plugging, opens the server, arms the signal sets, starts the standard-input
 * watcher when managed and the panel's periodic action, then runs the loop until it stops. Each
 * state change from the simulation comes back as messages, which `rapporter` logs and broadcasts.
 * `arreter`, reached by a signal or by the end of standard input, cancels every wait and asks the
 * server to close its clients; the loop stops when they are gone or when a timer fires, whichever
 * comes first.
 */
#include "engine/moteur.hpp"

#include "engine/constantes.hpp"
#include "engine/entree_standard.hpp"
#include "engine/journal.hpp"
#include "engine/serveur.hpp"
#include "engine/simulation.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <fmt/format.h>

#include <csignal>

namespace vd::moteur {

namespace asio = boost::asio;

namespace {

// `Erreur` breaks out of the switch to the last line, and so would any value the switch does not
// list.
std::string_view raison_fin(FinEntree fin) {
    switch (fin) {
    case FinEntree::Arret:
        return "\"shutdown\" reçu";
    case FinEntree::FinDeFichier:
        return "fin de l'entrée standard";
    case FinEntree::Erreur:
        break;
    }
    return "entrée standard illisible";
}

// Everything here runs on the one thread that runs `io_`, except the standard-input watcher,
// which only posts to it.
class Moteur {
  public:
    explicit Moteur(const Options& options) : options_{options} {}

    int executer() {
        ecrire_progression(fmt::format("moteur simulé {} : démarrage{}", VERSION_MOTEUR,
                                       options_.gere ? " (géré par l'hôte)" : ""));
        // These are scheduled before the server opens: with a zero delay the state is already set
        // when the first client connects.
        quand(arrivee_simulateur_, options_.delai_simulateur, [this] {
            rapporter(simulation_.connecter_simulateur(), "simulateur simulé connecté");
        });
        quand(arrivee_panneau_, options_.delai_panneau,
              [this] { rapporter(simulation_.brancher_panneau(), "panneau simulé branché"); });

        // The server asks for the full state to greet each new client and hands every received
        // frame to `executer_trame`.
        auto serveur = Serveur::ouvrir(
            io_, options_.port, options_.periode_resumes,
            {.etat_complet = [this] { return simulation_.etat_complet(); },
             .trame_recue = [this](std::string_view trame) { return executer_trame(trame); }});
        // Failing to listen returns 1 before any watcher thread has started.
        if (!serveur) {
            ecrire_avertissement(serveur.error());
            return 1;
        }
        serveur_ = std::move(*serveur);
        ecrire_progression(
            fmt::format("à l'écoute sur ws://{}:{}", ADRESSE_ECOUTE, serveur_->port()));

        // This wait is armed only once: the first SIGINT or SIGTERM leads to `arreter`, and
        // `arreter` then cancels the set.
        signaux_.async_wait([this](const boost::system::error_code& erreur, int signal) {
            if (!erreur) {
                arreter(signal == SIGINT ? "signal SIGINT" : "signal SIGTERM");
            }
        });
        ecouter_cable();
        // The watcher is local, so it lives through `io_.run()`, and its destructor wakes and
        // joins its thread on return.
        std::unique_ptr<SurveillanceEntree> surveillance;
        if (options_.gere) {
            auto demarree = SurveillanceEntree::demarrer([this](FinEntree fin) {
                // The callback runs on the watcher thread; posting moves `arreter` onto the loop
                // thread, the only thread that touches the state.
                asio::post(io_, [this, fin] { arreter(raison_fin(fin)); });
            });
            if (!demarree) {
                ecrire_avertissement(demarree.error());
                return 1;
            }
            surveillance = std::move(*demarree);
        }
        // A zero period schedules no action at all.
        if (options_.periode_actions.count() > 0) {
            planifier_action_panneau();
        }

        io_.run();
        // Once the loop has stopped, the server writes its summaries of the lines left out.
        serveur_->conclure();
        ecrire_progression("arrêt terminé");
        return 0;
    }

  private:
    void rapporter(const Messages& messages, std::string_view progression) {
        if (messages.empty()) {
            return;
        }
        ecrire_progression(progression);
        // With a zero delay this runs before `serveur_` is set; the broadcast is then skipped, and
        // the change reaches the first client through the full state instead.
        if (serveur_) {
            serveur_->diffuser(messages);
        }
    }

    // A zero delay means "already there": done at once, so the first client sees it in its
    // first burst, which a timer could not promise.
    template <class F>
    void quand(asio::steady_timer& minuterie, std::chrono::milliseconds delai, F suite) {
        // A zero delay runs `suite` right now, inside `executer`, before the loop or the server
        // exist.
        if (delai.count() == 0) {
            suite();
        } else {
            attendre(minuterie, delai, std::move(suite));
        }
    }

    void planifier_action_panneau() {
        attendre(actions_panneau_, options_.periode_actions, [this] {
            rapporter(simulation_.agir_panneau(), "le panneau simulé agit");
            // The panel's action re-schedules itself after each run, until `arreter` cancels its
            // timer.
            planifier_action_panneau();
        });
    }

    // SIGUSR1 pulls the simulated panel's cable out, SIGUSR2 plugs it in again: how a test
    // watches the interface lose its panel and find it back.
    void ecouter_cable() {
        cable_.async_wait([this](const boost::system::error_code& erreur, int signal) {
            // Cancellation by `arreter` arrives as an error and ends the cycle; otherwise the wait
            // is armed again below.
            if (erreur) {
                return;
            }
            if (signal == SIGUSR1) {
                rapporter(simulation_.debrancher_panneau(), "panneau simulé débranché");
            } else {
                rapporter(simulation_.brancher_panneau(), "panneau simulé branché");
            }
            ecouter_cable();
        });
    }

    template <class F>
    static void attendre(asio::steady_timer& minuterie, std::chrono::milliseconds delai, F suite) {
        minuterie.expires_after(delai);
        // A cancelled timer completes with an error, so `suite` never runs after `arreter`.
        minuterie.async_wait([suite = std::move(suite)](const boost::system::error_code& erreur) {
            if (!erreur) {
                suite();
            }
        });
    }

    // The error is the warning line of a frame ignored; the server writes it within bounds.
    std::expected<void, std::string> executer_trame(std::string_view trame) {
        // A frame that cannot be parsed, or a command the simulation refuses, becomes one warning
        // line; only a success is broadcast.
        auto commande = lire_commande(trame);
        if (!commande) {
            return std::unexpected(fmt::format("trame ignorée : {}", commande.error()));
        }
        auto messages = simulation_.executer(*commande);
        if (!messages) {
            return std::unexpected(fmt::format("commande ignorée : {}", messages.error()));
        }
        serveur_->diffuser(*messages);
        return {};
    }

    // Closes the clients and stops the loop once they are gone, or after a short moment
    // whatever they do.
    void arreter(std::string_view raison) {
        // A signal and the end of standard input can both arrive, and only the first of them shuts
        // the engine down.
        if (arret_en_cours_) {
            return;
        }
        arret_en_cours_ = true;
        ecrire_progression(fmt::format("arrêt : {}", raison));
        boost::system::error_code ignoree;
        signaux_.cancel(ignoree);
        cable_.cancel(ignoree);
        arrivee_simulateur_.cancel();
        arrivee_panneau_.cancel();
        actions_panneau_.cancel();
        // Either the server's callback, once its clients are gone, or the timer below stops the
        // loop, whichever comes first.
        serveur_->arreter([this] { io_.stop(); });
        attendre(fin_fermeture_, DELAI_FERMETURE_CLIENTS, [this] { io_.stop(); });
    }

    Options options_;
    // The concurrency hint of 1 matches the single thread that runs the loop.
    asio::io_context io_{1};
    // These members are built after `io_`, which is declared above them, and destroyed before it.
    asio::signal_set signaux_{io_, SIGINT, SIGTERM};
    asio::signal_set cable_{io_, SIGUSR1, SIGUSR2};
    asio::steady_timer arrivee_simulateur_{io_};
    asio::steady_timer arrivee_panneau_{io_};
    asio::steady_timer actions_panneau_{io_};
    asio::steady_timer fin_fermeture_{io_};
    Simulation simulation_;
    std::unique_ptr<Serveur> serveur_;
    bool arret_en_cours_ = false;
};

} // namespace

// The `Moteur` is a temporary that lives exactly as long as this call.
int executer_moteur(const Options& options) {
    return Moteur{options}.executer();
}

} // namespace vd::moteur
