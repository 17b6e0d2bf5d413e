// A WebSocket client for tests: opens the upgrade the way a page or a program would, keeps a
// read pending at all times so every frame the engine sends is collected in order, and waits
// for frames with a deadline so a faulty engine fails a test instead of hanging it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/json/object.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd::test {

using namespace std::chrono_literals;

struct Ouverture {
    std::optional<std::string> origine; // the Origin header, absent when empty
    std::string chemin = "/";
    // Receive buffer of the socket, in bytes; the system's default when absent.
    std::optional<int> tampon_reception;
};

// An upgrade the server refused: its HTTP status (0 when it did not answer at all).
struct Refus {
    unsigned statut = 0;
    std::string detail;
};

class ClientWs {
  public:
    static std::expected<std::unique_ptr<ClientWs>, Refus>
    connecter(std::uint16_t port, const Ouverture& ouverture = {});

    ClientWs();
    ClientWs(const ClientWs&) = delete;
    ClientWs& operator=(const ClientWs&) = delete;

    // Whether the frame left within `delai`; if not, the client can only be dropped.
    bool envoyer(std::string_view texte, std::chrono::milliseconds delai = 5s);
    void envoyer_binaire(std::string_view octets);

    // The next frame's text; nothing after `delai` or once the connection is closed.
    std::optional<std::string> recevoir_texte(std::chrono::milliseconds delai = 5s);
    // The next frame as a JSON object; nothing as above, or when it is not one.
    std::optional<boost::json::object> recevoir(std::chrono::milliseconds delai = 5s);
    // The next frame whose `type` is `type`, skipping the others.
    std::optional<boost::json::object> recevoir_type(std::string_view type,
                                                     std::chrono::milliseconds delai = 5s);

    // Waits for the connection to end; the close code the server gave, 0 without a close
    // frame, nothing while it is still open after `delai`.
    std::optional<unsigned> attendre_fermeture(std::chrono::milliseconds delai = 5s);

  private:
    void lire_suivante();
    bool tourner_jusqua(std::chrono::steady_clock::time_point limite, const auto& condition);

    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::beast::flat_buffer tampon_;
    std::deque<std::string> recues_;
    bool fermee_ = false;
};

} // namespace vd::test
