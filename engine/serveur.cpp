/*
 * Runs the loopback WebSocket listener and keeps the books on its clients. ouvrir binds the
 * acceptor and starts the accept coroutine, and each accepted socket becomes a Session. A session
 * is tracked weakly while its upgrade is pending, then held in sessions_ once it reports itself
 * open through the HoteSession calls. arreter closes the acceptor, which ends the accept loop, and
 * then waits for every open session to report its close.
 */
#include "engine/serveur.hpp"

#include "engine/constantes.hpp"
#include "engine/journal.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace vd::moteur {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr auto AVEC_ERREUR = asio::as_tuple(asio::use_awaitable);

// After a failed accept (descriptors exhausted, for instance) the next try waits this long,
// so the loop does not spin while the cause lasts.
constexpr auto PAUSE_APRES_ECHEC_ACCEPTATION = std::chrono::milliseconds{100};

LignesLimitees::Limites limites(std::chrono::milliseconds periode_resumes) {
    return {.par_client = LIGNES_EN_CLAIR_PAR_CLIENT,
            .en_tout = LIGNES_EN_CLAIR_EN_TOUT,
            .par_heure = LIGNES_PAR_HEURE,
            .reserve = RESERVE_LIGNES,
            .periode = periode_resumes};
}

} // namespace

std::expected<std::unique_ptr<Serveur>, std::string>
Serveur::ouvrir(asio::io_context& io, std::uint16_t port, std::chrono::milliseconds periode_resumes,
                Rappels rappels) {
    const tcp::endpoint adresse{asio::ip::make_address_v4(ADRESSE_ECOUTE), port};
    tcp::acceptor accepteur{io};
    boost::system::error_code erreur;
    // Each step runs only if the previous one succeeded, so erreur holds the first failure. A port
    // already taken gets its own message; any other failure gets the system's text.
    accepteur.open(adresse.protocol(), erreur);
    // Reusing the address lets a restarted engine listen while the previous run's connections
    // linger; a port another program still listens on is refused all the same.
    if (!erreur) {
        accepteur.set_option(tcp::acceptor::reuse_address(true), erreur);
    }
    if (!erreur) {
        accepteur.bind(adresse, erreur);
    }
    if (!erreur) {
        accepteur.listen(asio::socket_base::max_listen_connections, erreur);
    }
    if (erreur == asio::error::address_in_use) {
        return std::unexpected(fmt::format(
            "le port {} de {} est déjà utilisé par un autre programme", port, ADRESSE_ECOUTE));
    }
    if (erreur) {
        return std::unexpected(fmt::format("impossible d'écouter sur {}:{} : {}", ADRESSE_ECOUTE,
                                           port, erreur.message()));
    }
    // Cle is private to Serveur, so only Serveur's own code can reach the public constructor that
    // make_unique needs.
    auto serveur =
        std::make_unique<Serveur>(Cle{}, std::move(accepteur), periode_resumes, std::move(rappels));
    // The detached loop uses this Serveur without owning it.
    asio::co_spawn(io, serveur->accepter(), asio::detached);
    return serveur;
}

// port_ is read after accepteur_ is moved in, because the members are declared in that order. So
// port 0 yields the port the system chose.
Serveur::Serveur(Cle, tcp::acceptor accepteur, std::chrono::milliseconds periode_resumes,
                 Rappels rappels)
    : accepteur_{std::move(accepteur)}, port_{accepteur_.local_endpoint().port()},
      rappels_{std::move(rappels)}, avertissements_{accepteur_.get_executor(),
                                                    limites(periode_resumes),
                                                    "{} avertissements de clients tus en {} s",
                                                    ecrire_avertissement},
      arrivees_{accepteur_.get_executor(), limites(periode_resumes),
                "{} arrivées ou départs de clients tus en {} s", ecrire_progression} {}

asio::awaitable<void> Serveur::accepter() {
    asio::steady_timer pause{accepteur_.get_executor()};
    while (accepteur_.is_open()) {
        auto [erreur, socket] = co_await accepteur_.async_accept(AVEC_ERREUR);
        // Closing the acceptor, as arreter does, cancels the pending accept and ends the loop.
        if (erreur == asio::error::operation_aborted) {
            co_return;
        }
        if (erreur) {
            // Many connections at once can cause it: bounded like the clients' own lines.
            avertissements_.ecrire(fmt::format("connexion non acceptée : {}", erreur.message()));
            pause.expires_after(PAUSE_APRES_ECHEC_ACCEPTATION);
            co_await pause.async_wait(AVEC_ERREUR);
            continue;
        }
        // Room is made before the new connection is added, so poignees_ never holds more than
        // MAX_POIGNEES_EN_COURS entries.
        faire_place();
        boost::system::error_code ignoree;
        socket.set_option(asio::socket_base::send_buffer_size{TAMPON_ENVOI_CLIENT}, ignoree);
        HoteSession& hote = *this;
        auto session = std::make_shared<Session>(std::move(socket), hote);
        // A weak pointer leaves the session's lifetime to its coroutine, which holds the only
        // strong reference until the session opens.
        poignees_.push_back(session);
        asio::co_spawn(accepteur_.get_executor(), Session::servir(std::move(session)),
                       asio::detached);
    }
}

// Expired entries and sessions done with their upgrade are dropped first. Only if the list is
// still full is the oldest one abandoned. With a limit of 4 and four pending upgrades, the first
// is closed and popped, leaving three before the new one.
void Serveur::faire_place() {
    std::erase_if(poignees_, [](const std::weak_ptr<Session>& p) {
        const auto session = p.lock();
        return !session || !session->en_poignee_de_main();
    });
    if (poignees_.size() >= MAX_POIGNEES_EN_COURS) {
        if (const auto plus_ancienne = poignees_.front().lock()) {
            plus_ancienne->abandonner();
        }
        poignees_.pop_front();
    }
}

void Serveur::diffuser(const std::vector<Message>& messages) {
    for (const auto& message : messages) {
        // One shared string per message serves every session, and the outer loop makes each
        // session receive the messages in their given order.
        const auto texte = std::make_shared<const std::string>(message.texte);
        for (const auto& session : sessions_) {
            session->envoyer(message.sorte, texte);
        }
    }
}

void Serveur::arreter(std::function<void()> quand_tous_fermes) {
    boost::system::error_code ignoree;
    accepteur_.close(ignoree);
    // With no open session the callback runs at once. Connections still in their upgrade are not
    // in sessions_ and are not waited for.
    if (sessions_.empty()) {
        quand_tous_fermes();
        return;
    }
    quand_tous_fermes_ = std::move(quand_tous_fermes);
    for (const auto& session : sessions_) {
        session->fermer();
    }
}

void Serveur::conclure() {
    avertissements_.conclure();
    arrivees_.conclure();
}

void Serveur::session_ouverte(const std::shared_ptr<Session>& session) {
    sessions_.push_back(session);
    arrivees_.ecrire(fmt::format("client connecté ({} en tout)", sessions_.size()));
    // The full state goes out only once the session is in sessions_. The returned vector is a
    // temporary kept alive by the loop, so its texts can be moved out.
    for (auto& message : rappels_.etat_complet()) {
        session->envoyer(message.sorte,
                         std::make_shared<const std::string>(std::move(message.texte)));
    }
}

// Counts open sessions only; connections still in their upgrade are bounded separately by
// faire_place.
bool Serveur::place_libre() const {
    return sessions_.size() < MAX_CLIENTS;
}

void Serveur::trame_recue(Session& session, std::string_view trame) {
    if (auto executee = rappels_.trame_recue(trame); !executee) {
        avertir(session, executee.error());
    }
}

void Serveur::avertir(Session& session, std::string_view ligne) {
    avertissements_.ecrire(session.avertissements(), ligne);
}

void Serveur::session_fermee(const Session& session) {
    std::erase_if(sessions_, [&](const auto& s) { return s.get() == &session; });
    arrivees_.ecrire(fmt::format("client parti ({} en tout)", sessions_.size()));
    if (sessions_.empty() && quand_tous_fermes_) {
        // The callback is cleared before it runs, so a later close cannot call it a second time.
        std::exchange(quand_tous_fermes_, nullptr)();
    }
}

} // namespace vd::moteur
