#include "src/moteur.hpp"

#include "platform/core/app/fatal.hpp"
#include "platform/core/app/host_handle.hpp"
#include "platform/core/process/child_processes.hpp"
#include "platform/core/process/os_error.hpp"
#include "platform/core/process/text.hpp"
#include "platform/core/runtime/async_runtime.hpp"
#include "src/journal.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

template <> struct fmt::formatter<vd::CodeDeFin> : fmt::formatter<std::string_view> {
    auto format(vd::CodeDeFin fin, fmt::format_context& context) const {
        if (!fin.code)
            return fmt::format_to(context.out(), "None");
        return fmt::format_to(context.out(), "Some({})", *fin.code);
    }
};

namespace vd {

struct Moteur::Etat {
    std::mutex verrou;
    std::condition_variable lancements_finis;
    bool empoisonne = false;
    std::optional<desk::ChildHandle> enfant;
    unsigned lancements_en_cours = 0;
};

Moteur::Moteur() : etat_(std::make_unique<Etat>()) {}
Moteur::Moteur(Moteur&&) noexcept = default;
Moteur& Moteur::operator=(Moteur&&) noexcept = default;
Moteur::~Moteur() = default;

Moteur::Acces Moteur::acceder() {
    return Acces(*etat_);
}

Moteur::Acces::Acces(Etat& etat)
    : etat_(etat), verrou_(etat.verrou), exceptions_(std::uncaught_exceptions()) {}

Moteur::Acces::~Acces() {
    // Still under the lock: the members, the lock among them, go after this body.
    if (std::uncaught_exceptions() > exceptions_)
        etat_.empoisonne = true;
}

bool Moteur::Acces::empoisonne() const {
    return etat_.empoisonne;
}
std::optional<desk::ChildHandle>& Moteur::Acces::enfant() {
    return etat_.enfant;
}
void Moteur::Acces::commencer_lancement() {
    ++etat_.lancements_en_cours;
}
unsigned Moteur::Acces::lancements_en_cours() const {
    return etat_.lancements_en_cours;
}

void Moteur::Acces::finir_lancement() {
    if (--etat_.lancements_en_cours == 0)
        etat_.lancements_finis.notify_all();
}

void Moteur::Acces::attendre_lancements() {
    etat_.lancements_finis.wait(verrou_, [this] { return etat_.lancements_en_cours == 0; });
}

std::string texte_code(CodeDeFin fin) {
    return fmt::format("{}", fin);
}

namespace {

Moteur& moteur_enregistre(const desk::HostHandle& host) {
    if (auto* moteur = host.state().try_get<Moteur>())
        return *moteur;
    desk::fail_fatally("Moteur is used before it is registered",
                       host.is_main_thread() ? "main" : "<unnamed>");
}

// The stop sequence for one engine. Each step runs whatever the one before gave.
void arreter_enfant(const desk::HostHandle& host, desk::ChildHandle enfant) {
    const std::uint32_t pid = enfant.id();
    (void)enfant.write(LIGNE_ARRET);
    std::this_thread::sleep_for(DELAI_ARRET);
    // Ends the engine's descendants too, which the handle alone cannot reach.
    (void)host.processes().run(desk::ChildCommand(std::string(COMMANDE_TASKKILL))
                                   .arg("/F")
                                   .arg("/T")
                                   .arg("/PID")
                                   .arg(std::to_string(pid)));
    (void)std::move(enfant).kill();
}

// What became of a new engine once the lock was taken.
enum class Sort { Garde, Relache, Arrete };

// Lets go of the handle of the engine that ended, once no other engine follows it (the restarts
// given up, or the last one failed to start): the ended process is then reaped, instead of
// staying a zombie until the host quits. Restarts never overlap, so the engine held then is the
// one whose end led here. Nothing is left for the stop at exit, which has nothing to stop.
void lacher_moteur_fini(const desk::HostHandle& host) {
    auto* moteur = host.state().try_get<Moteur>();
    if (!moteur)
        return;
    std::optional<desk::ChildHandle> fini;
    {
        auto acces = moteur->acceder();
        // Once the stop has begun, the engine is the stop's to take.
        if (acces.empoisonne() || ARRET_DEMANDE.load())
            return;
        fini = std::exchange(acces.enfant(), std::nullopt);
    }
    // Released outside the lock, as a replaced engine's handle is.
}

} // namespace

std::expected<void, std::string> lancer_moteur(const desk::HostHandle& host) {
    Moteur& moteur = moteur_enregistre(host);
    {
        auto acces = moteur.acceder();
        // Nothing may be started once the stop has begun.
        if (ARRET_DEMANDE.load())
            return {};
        acces.commencer_lancement();
    }
    // Every path below ends the launch, so that the stop never waits for it in vain.
    struct FinDeLancement {
        Moteur& moteur;
        ~FinDeLancement() { moteur.acceder().finir_lancement(); }
    } fin{moteur};

    desk::ChildProcesses& processus = host.processes();
    const auto chemin = processus.locate(NOM_MOTEUR);
    if (!chemin)
        return std::unexpected("sidecar introuvable : " + chemin.error());
    auto lance = processus.spawn(desk::ChildCommand(*chemin).arg(std::string(ARGUMENT_MOTEUR)));
    if (!lance)
        return std::unexpected("lancement impossible : " + lance.error());

    std::optional<desk::ChildHandle> nouveau(std::move(lance->handle));
    std::optional<desk::ChildHandle> remplace;
    Sort sort;
    {
        auto acces = moteur.acceder();
        if (acces.empoisonne()) {
            sort = Sort::Relache;
        } else if (ARRET_DEMANDE.load()) {
            // The stop began while this engine was being started: it has taken (or will take)
            // the engine stored before, and waits for this launch to stop its own.
            sort = Sort::Arrete;
        } else {
            remplace = std::exchange(acces.enfant(), std::move(nouveau));
            nouveau.reset();
            sort = Sort::Garde;
        }
    }
    // Released outside the lock; the engine it held is not stopped.
    remplace.reset();

    host.runtime().spawn(surveiller_moteur(host, std::move(lance->events)));

    if (sort == Sort::Arrete)
        arreter_enfant(host, std::move(*nouveau));
    return {};
}

// Follows the kept start of a line that was over the reader's bound; the rest of that line is
// not in the log, and the lines after it are.
#define MARQUE_COUPE " [… ligne coupée : {} octets omis]"

boost::asio::awaitable<void> surveiller_moteur(desk::HostHandle host, desk::ChildEvents events) {
    std::string copie; // the decoded text of a line that is not valid UTF-8
    const auto texte = [&copie](const std::string& octets) {
        return desk::trim_white_space(desk::decode_utf8_lossy(octets, copie));
    };
    while (auto evenement = co_await events.next()) {
        if (const auto* ligne = std::get_if<desk::StderrLine>(&*evenement)) {
            if (desk::log::enabled(desk::log::Level::Warn)) {
                if (ligne->cut != 0)
                    journal::avertissement("[moteur] {}" MARQUE_COUPE, texte(ligne->bytes),
                                           ligne->cut);
                else if (const auto t = texte(ligne->bytes); !t.empty())
                    journal::avertissement("[moteur] {}", t);
            }
        } else if (const auto* ligne = std::get_if<desk::StdoutLine>(&*evenement)) {
            if (desk::log::enabled(desk::log::Level::Info)) {
                if (ligne->cut != 0)
                    journal::info("{}" MARQUE_COUPE, texte(ligne->bytes), ligne->cut);
                else if (const auto t = texte(ligne->bytes); !t.empty())
                    journal::info("{}", t);
            }
        } else if (const auto* fin = std::get_if<desk::ChildExit>(&*evenement)) {
            if (ARRET_DEMANDE.load()) {
                journal::info("[moteur] arrêté à la demande de l'app");
            } else {
                journal::erreur("[moteur] arrêté de lui-même (code {})", CodeDeFin{fin->code});
                planifier_relance(host);
            }
        }
        // A ChildError is dropped: the end event, or its absence, says what matters.
        events.give_back(std::move(*evenement));
    }
    // The frame releases `events` first, closing the channel, then `host`.
}

void planifier_relance(desk::HostHandle host) {
    const std::uint32_t n = RELANCES.fetch_add(1) + 1;
    if (n > MAX_RELANCES) {
        journal::erreur("[moteur] {} relances déjà faites : abandon, relancer l'app", MAX_RELANCES);
        lacher_moteur_fini(host);
        return;
    }
    try {
        std::thread(relancer_moteur, std::move(host), n).detach();
    } catch (const std::system_error& e) {
        // Ends the calling task only; the runtime reports it on the standard error stream.
        throw std::runtime_error(fmt::format("failed to spawn thread: {}",
                                             desk::process::os_error_text(e.code().value())));
    }
}

void relancer_moteur(desk::HostHandle host, std::uint32_t n) {
    // A failure here ends this thread only, never the host.
    try {
        std::this_thread::sleep_for(DELAI_RELANCE);
        if (ARRET_DEMANDE.load())
            return;
        journal::avertissement("[moteur] relance {}/{}", n, MAX_RELANCES);
        if (auto lance = lancer_moteur(host); !lance) {
            journal::erreur("[moteur] relance impossible : {}", lance.error());
            lacher_moteur_fini(host);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "restart thread failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "restart thread failed\n");
    }
}

void arreter_moteur(const desk::HostHandle& host) {
    auto* moteur = host.state().try_get<Moteur>();
    if (!moteur)
        return;
    std::optional<desk::ChildHandle> enfant;
    {
        auto acces = moteur->acceder();
        if (acces.empoisonne())
            return;
        enfant = std::exchange(acces.enfant(), std::nullopt);
        if (!enfant && acces.lancements_en_cours() == 0)
            return;
        // Set under the lock, so that a launch storing its engine either comes before this,
        // and its engine is the one taken here, or sees the flag and stops its engine itself.
        ARRET_DEMANDE.store(true);
    }
    if (enfant)
        arreter_enfant(host, std::move(*enfant));
    moteur->acceder().attendre_lancements();
}

} // namespace vd
