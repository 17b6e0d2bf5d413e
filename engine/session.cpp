#include "engine/session.hpp"

#include "engine/constantes.hpp"
#include "engine/journal.hpp"
#include "engine/origine.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace vd::moteur {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

// Every wait reports its error as a value: a closed connection is ordinary, not exceptional.
constexpr auto AVEC_ERREUR = asio::as_tuple(asio::use_awaitable);

using Requete = http::request<http::empty_body>;

struct Refus {
    http::status statut;
    std::string raison; // for the warning line and the response body
};

// The upgrade is served only as the interface makes it: a WebSocket on "/" from an origin of
// this machine (or from no page at all).
std::optional<Refus> examiner(const Requete& requete) {
    if (!websocket::is_upgrade(requete)) {
        return Refus{http::status::upgrade_required, "ce port ne sert que le WebSocket"};
    }
    if (requete.target() != "/") {
        return Refus{http::status::not_found,
                     fmt::format("chemin {} inconnu", citer(requete.target()))};
    }
    const auto origines = requete.count(http::field::origin);
    if (origines > 1) {
        return Refus{http::status::forbidden, "plusieurs en-têtes Origin"};
    }
    std::optional<std::string_view> origine;
    if (origines == 1) {
        origine = requete[http::field::origin];
    }
    if (!origine_acceptee(origine)) {
        return Refus{http::status::forbidden, fmt::format("origine {} étrangère", citer(*origine))};
    }
    return std::nullopt;
}

} // namespace

Session::Session(asio::ip::tcp::socket socket, HoteSession& hote)
    : ws_{std::move(socket)}, hote_{hote}, jetons_{RAFALE_TRAMES},
      jetons_comptes_{Horloge::now()}, pause_{ws_.get_executor()} {
    // Messages are small and go out back to back (the first burst is four of them): held back
    // until the previous one is acknowledged, each would wait for the peer's delayed
    // acknowledgement, tens of milliseconds.
    beast::error_code ignoree;
    beast::get_lowest_layer(ws_).socket().set_option(asio::ip::tcp::no_delay{true}, ignoree);
}

asio::awaitable<void> Session::servir(std::shared_ptr<Session> soi) {
    auto& flux = beast::get_lowest_layer(soi->ws_);
    flux.expires_after(DELAI_POIGNEE_DE_MAIN);

    beast::flat_buffer tampon;
    http::request_parser<http::empty_body> analyseur;
    analyseur.header_limit(TAILLE_MAX_ENTETE_HTTP);
    if (auto [erreur, lus] = co_await http::async_read(flux, tampon, analyseur, AVEC_ERREUR);
        erreur) {
        co_return; // not even an HTTP request: nothing to answer
    }
    Requete requete = analyseur.release();

    auto refus = examiner(requete);
    if (!refus && !soi->hote_.place_libre()) {
        refus = Refus{http::status::service_unavailable,
                      fmt::format("déjà {} clients connectés", MAX_CLIENTS)};
    }
    if (refus) {
        soi->en_poignee_de_main_ = false;
        soi->hote_.avertir(*soi, fmt::format("connexion refusée : {}", refus->raison));
        http::response<http::string_body> reponse{refus->statut, requete.version()};
        reponse.set(http::field::content_type, "text/plain; charset=utf-8");
        reponse.body() = refus->raison + "\n";
        reponse.keep_alive(false);
        reponse.prepare_payload();
        co_await http::async_write(flux, reponse, AVEC_ERREUR);
        beast::error_code ignoree;
        flux.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignoree);
        co_return;
    }

    // From here the WebSocket's own timeouts apply; the raw stream's timer must be off.
    flux.expires_never();
    soi->ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    soi->ws_.read_message_max(TAILLE_MAX_TRAME);
    soi->ws_.text(true);
    if (auto [erreur] = co_await soi->ws_.async_accept(requete, AVEC_ERREUR); erreur) {
        co_return;
    }
    soi->en_poignee_de_main_ = false;

    soi->ouverte_ = true;
    soi->hote_.session_ouverte(soi);
    co_await soi->lire_trames();
    soi->ouverte_ = false;
    soi->hote_.session_fermee(*soi);
}

asio::awaitable<void> Session::lire_trames() {
    beast::flat_buffer trame;
    for (;;) {
        co_await attendre_son_tour();
        if (!ouverte_ || fermeture_demandee_) {
            co_return; // ended while it waited; a close may be reading the stream already
        }
        auto [erreur, lus] = co_await ws_.async_read(trame, AVEC_ERREUR);
        if (erreur == websocket::error::message_too_big) {
            // The frame is refused from its header alone; the stream has already sent the
            // close frame "message too big".
            hote_.avertir(*this, fmt::format("connexion fermée : trame de plus de {} octets",
                                             TAILLE_MAX_TRAME));
            co_return;
        }
        if (erreur) {
            co_return;
        }
        if (ws_.got_binary()) {
            hote_.avertir(*this, "trame ignorée : trame binaire, texte JSON attendu");
        } else {
            hote_.trame_recue(
                *this,
                std::string_view{static_cast<const char*>(trame.cdata().data()), trame.size()});
        }
        trame.consume(trame.size());
    }
}

asio::awaitable<void> Session::attendre_son_tour() {
    for (;;) {
        const auto maintenant = Horloge::now();
        const std::chrono::duration<double> ecoule = maintenant - jetons_comptes_;
        jetons_ = std::min(RAFALE_TRAMES, jetons_ + ecoule.count() * TRAMES_PAR_SECONDE);
        jetons_comptes_ = maintenant;
        if (jetons_ >= 1) {
            jetons_ -= 1;
            co_return;
        }
        if (!ouverte_ || fermeture_demandee_) {
            co_return;
        }
        const std::chrono::duration<double> manque{(1 - jetons_) / TRAMES_PAR_SECONDE};
        pause_.expires_after(std::chrono::ceil<Horloge::duration>(manque));
        co_await pause_.async_wait(AVEC_ERREUR);
    }
}

void Session::envoyer(Sorte sorte, Texte texte) {
    if (!ouverte_ || fermeture_demandee_) {
        return;
    }
    if (sorte != Sorte::event) {
        // The front is being written and must stay as it is.
        const auto attente = std::find_if(file_.begin() + (file_.empty() ? 0 : 1), file_.end(),
                                          [&](const EnAttente& e) { return e.sorte == sorte; });
        if (attente != file_.end()) {
            attente->texte = std::move(texte);
            return;
        }
    } else if (evenements_en_attente_ >= MAX_EVENEMENTS_EN_ATTENTE) {
        hote_.avertir(
            *this, fmt::format("connexion coupée : le client ne lit plus ({} messages en attente)",
                               file_.size()));
        couper();
        return;
    }
    if (sorte == Sorte::event) {
        ++evenements_en_attente_;
    }
    file_.push_back({sorte, std::move(texte)});
    if (file_.size() == 1) {
        ecrire_suivant();
    }
}

void Session::ecrire_suivant() {
    ws_.async_write(asio::buffer(*file_.front().texte),
                    [soi = shared_from_this()](const boost::system::error_code& erreur,
                                               std::size_t) { soi->message_ecrit(erreur); });
}

void Session::message_ecrit(const boost::system::error_code& erreur) {
    // Only now may the frame's text go: the stream used it until the write completed.
    if (file_.front().sorte == Sorte::event) {
        --evenements_en_attente_;
    }
    file_.pop_front();
    if (erreur || !ouverte_) {
        // A broken connection: the reading side sees it too and ends the session.
        file_.clear();
        evenements_en_attente_ = 0;
        return;
    }
    if (!file_.empty()) {
        ecrire_suivant();
    } else if (fermeture_demandee_) {
        ws_.async_close(websocket::close_code::going_away,
                        [soi = shared_from_this()](const boost::system::error_code&) {});
    }
}

void Session::fermer() {
    if (!ouverte_ || fermeture_demandee_) {
        return;
    }
    fermeture_demandee_ = true;
    pause_.cancel();
    if (file_.empty()) {
        ws_.async_close(websocket::close_code::going_away,
                        [soi = shared_from_this()](const boost::system::error_code&) {});
    }
}

void Session::couper() {
    ouverte_ = false; // the frame being written is released when its write fails
    pause_.cancel();
    beast::get_lowest_layer(ws_).close();
}

void Session::abandonner() {
    en_poignee_de_main_ = false;
    beast::get_lowest_layer(ws_).close();
}

} // namespace vd::moteur
