/*
 * Drives a WebSocket connection to the engine on loopback from the test's own thread. After the
 * handshake, a read is always kept pending and each frame it completes is appended to `recues_`.
 * Nothing progresses on its own: handlers run only while `tourner_jusqua` pumps the private
 * `io_context`, and every send and receive calls it with a deadline and a condition. The send
 * handlers capture stack variables by reference, which is why each send waits there before it
 * returns.
 */
#include "tests/engine/pilote/client_ws.hpp"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/json/parse.hpp>

namespace vd::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using Horloge = std::chrono::steady_clock;

ClientWs::ClientWs() : ws_{io_} {}

std::expected<std::unique_ptr<ClientWs>, Refus> ClientWs::connecter(std::uint16_t port,
                                                                    const Ouverture& ouverture) {
    // The client is heap-allocated before connecting because the read handler captures `this`, so
    // its address has to stay fixed.
    auto client = std::make_unique<ClientWs>();
    beast::error_code erreur;
    auto& socket = beast::get_lowest_layer(client->ws_).socket();
    // The socket is opened explicitly only here, so the receive buffer is set before the
    // connection exists; otherwise `connect` opens the socket itself.
    if (ouverture.tampon_reception) {
        socket.open(asio::ip::tcp::v4());
        socket.set_option(asio::socket_base::receive_buffer_size{*ouverture.tampon_reception});
    }
    socket.connect(asio::ip::tcp::endpoint{asio::ip::make_address_v4("127.0.0.1"), port}, erreur);
    if (erreur) {
        return std::unexpected(Refus{.statut = 0, .detail = erreur.message()});
    }
    socket.set_option(asio::ip::tcp::no_delay{true});
    client->ws_.set_option(websocket::stream_base::decorator([&](websocket::request_type& r) {
        if (ouverture.origine) {
            r.set(http::field::origin, *ouverture.origine);
        }
    }));
    websocket::response_type reponse;
    // The five-second limit covers only the handshake. `expires_never` lifts it afterwards, or the
    // permanently pending read would time out between frames.
    beast::get_lowest_layer(client->ws_).expires_after(5s);
    client->ws_.handshake(reponse, "127.0.0.1:" + std::to_string(port), ouverture.chemin, erreur);
    if (erreur) {
        return std::unexpected(Refus{.statut = reponse.result_int(), .detail = erreur.message()});
    }
    beast::get_lowest_layer(client->ws_).expires_never();
    client->lire_suivante();
    return client;
}

void ClientWs::lire_suivante() {
    // Any error, the server's close included, marks the connection closed and stops re-arming, so
    // no read stays pending after that. The buffer is emptied after each copy, so every frame
    // starts from offset 0.
    ws_.async_read(tampon_, [this](beast::error_code erreur, std::size_t) {
        if (erreur) {
            fermee_ = true;
            return;
        }
        recues_.push_back(beast::buffers_to_string(tampon_.data()));
        tampon_.consume(tampon_.size());
        lire_suivante();
    });
}

bool ClientWs::tourner_jusqua(Horloge::time_point limite, const auto& condition) {
    while (!condition()) {
        // `restart` is needed because the context stays stopped after a run that found no work.
        io_.restart();
        // A zero return before the deadline just loops again. The condition is checked one last
        // time, so a handler that ran just before the deadline still counts.
        if (io_.run_one_until(limite) == 0 && Horloge::now() >= limite) {
            return condition();
        }
    }
    return true;
}

bool ClientWs::envoyer(std::string_view texte, std::chrono::milliseconds delai) {
    bool envoye = false;
    ws_.text(true);
    // The write's error is ignored: completing at all sets `envoye`. Text mode is set on every
    // call because `envoyer_binaire` changes it.
    ws_.async_write(asio::buffer(texte), [&](beast::error_code, std::size_t) { envoye = true; });
    return tourner_jusqua(Horloge::now() + delai, [&] { return envoye; });
}

void ClientWs::envoyer_binaire(std::string_view octets) {
    bool envoye = false;
    ws_.binary(true);
    ws_.async_write(asio::buffer(octets), [&](beast::error_code, std::size_t) { envoye = true; });
    tourner_jusqua(Horloge::now() + 5s, [&] { return envoye; });
    ws_.text(true);
}

std::optional<std::string> ClientWs::recevoir_texte(std::chrono::milliseconds delai) {
    // Frames queued before the close are still handed out. Nothing is returned only when the queue
    // is empty.
    if (!tourner_jusqua(Horloge::now() + delai, [&] { return !recues_.empty() || fermee_; }) ||
        recues_.empty()) {
        return std::nullopt;
    }
    auto texte = std::move(recues_.front());
    recues_.pop_front();
    return texte;
}

std::optional<boost::json::object> ClientWs::recevoir(std::chrono::milliseconds delai) {
    auto texte = recevoir_texte(delai);
    if (!texte) {
        return std::nullopt;
    }
    boost::system::error_code erreur;
    auto valeur = boost::json::parse(*texte, erreur);
    if (erreur || !valeur.is_object()) {
        return std::nullopt;
    }
    // The object is a part of the local value, not a local itself: without the move it is copied.
    // cppcheck-suppress returnStdMoveLocal
    return std::move(valeur.as_object());
}

std::optional<boost::json::object> ClientWs::recevoir_type(std::string_view type,
                                                           std::chrono::milliseconds delai) {
    // A single deadline covers every skipped frame: with 5 s given and 2 s spent skipping, the
    // next wait gets 3 s. Any failed receive ends the search at once.
    const auto limite = Horloge::now() + delai;
    while (Horloge::now() < limite) {
        auto message = recevoir(
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - Horloge::now()));
        if (!message) {
            return std::nullopt;
        }
        if (const auto* t = message->if_contains("type");
            t != nullptr && t->is_string() && t->get_string() == type) {
            return message;
        }
    }
    return std::nullopt;
}

std::optional<unsigned> ClientWs::attendre_fermeture(std::chrono::milliseconds delai) {
    if (!tourner_jusqua(Horloge::now() + delai, [&] { return fermee_; })) {
        return std::nullopt;
    }
    // Read only after the read loop has ended, when the stream holds whatever close reason it
    // received.
    return ws_.reason().code;
}

} // namespace vd::test
