/*
 * Relays WebSocket frames on the loopback address: a coroutine accepts each TCP connection and
 * spawns another that completes the handshake, records the connection and then reads frames
 * forever, handing each frame to every recorded connection, its sender included. Each connection
 * queues outgoing frames and keeps one write in flight, starting the next from the previous one's
 * completion. All of this runs on one io_context driven by the thread started at the end of the
 * constructor; the destructor stops that context and joins the thread.
 */
#include "bench/engine/serveur_reference.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <deque>
#include <string>

namespace vd::mesure {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

struct ServeurReference::Connexion : std::enable_shared_from_this<Connexion> {
    explicit Connexion(tcp::socket socket) : ws{std::move(socket)} {
        ws.next_layer().set_option(tcp::no_delay{true});
        ws.text(true);
    }

    // A write starts only when the queue goes from empty to one frame; otherwise the frame waits
    // behind the write in flight, since a Beast stream takes one async_write at a time.
    void envoyer(const std::shared_ptr<const std::string>& trame) {
        file.push_back(trame);
        if (file.size() == 1) {
            ecrire();
        }
    }

    void ecrire() {
        ws.async_write(asio::buffer(*file.front()),
                       [soi = shared_from_this()](beast::error_code erreur, std::size_t) {
                           soi->file.pop_front();
                           if (!erreur && !soi->file.empty()) {
                               soi->ecrire();
                           }
                       });
    }

    beast::websocket::stream<tcp::socket> ws;
    std::deque<std::shared_ptr<const std::string>> file;
};

// Binding to port 0 lets the system pick a free port, read back into port_.
ServeurReference::ServeurReference()
    : accepteur_{io_, {asio::ip::make_address_v4("127.0.0.1"), 0}},
      port_{accepteur_.local_endpoint().port()} {
    asio::co_spawn(
        io_,
        [this]() -> asio::awaitable<void> {
            for (;;) {
                auto connexion = std::make_shared<Connexion>(
                    co_await accepteur_.async_accept(asio::use_awaitable));
                asio::co_spawn(
                    io_,
                    [this, connexion]() -> asio::awaitable<void> {
                        co_await connexion->ws.async_accept(asio::use_awaitable);
                        // Recorded only after the handshake, so a broadcast never writes to a
                        // stream still being accepted.
                        connexions_.push_back(connexion);
                        beast::flat_buffer tampon;
                        for (;;) {
                            co_await connexion->ws.async_read(tampon, asio::use_awaitable);
                            // One shared string serves every connection's queue; consume then
                            // empties the buffer for the next read.
                            const auto trame = std::make_shared<const std::string>(
                                beast::buffers_to_string(tampon.data()));
                            tampon.consume(tampon.size());
                            for (const auto& c : connexions_) {
                                c->envoyer(trame);
                            }
                        }
                    },
                    asio::detached);
            }
        },
        asio::detached);
    // Started last, so both coroutines are queued before run() begins; the pending accept keeps
    // run() from returning until stop().
    fil_ = std::jthread{[this] { io_.run(); }};
}

ServeurReference::~ServeurReference() {
    io_.stop();
    fil_.join();
}

} // namespace vd::mesure
