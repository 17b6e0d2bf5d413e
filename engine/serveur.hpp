// The WebSocket server on the loopback address: accepts clients, gives each the whole state
// when it opens, hands received frames on, and sends every change to every client.
#pragma once

#include "engine/lignes_limitees.hpp"
#include "engine/session.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vd::moteur {

class Serveur final : private HoteSession {
    struct Cle {
        explicit Cle() = default;
    };

  public:
    struct Rappels {
        // The messages a new client receives first.
        std::function<std::vector<Message>()> etat_complet;
        // A text frame from any client; the error is the warning line of a frame ignored.
        std::function<std::expected<void, std::string>(std::string_view)> trame_recue;
    };

    // Listens on 127.0.0.1:`port` (0: any free port). The error is one line naming the
    // port, for instance when another program already holds it. `periode_resumes` is how often
    // the lines of clients left out are summed up.
    static std::expected<std::unique_ptr<Serveur>, std::string>
    ouvrir(boost::asio::io_context& io, std::uint16_t port,
           std::chrono::milliseconds periode_resumes, Rappels rappels);

    Serveur(Cle, boost::asio::ip::tcp::acceptor accepteur,
            std::chrono::milliseconds periode_resumes, Rappels rappels);

    // The port actually listened on.
    std::uint16_t port() const { return port_; }

    // Sends the messages, in order, to every open client.
    void diffuser(const std::vector<Message>& messages);

    // Stops accepting and closes every client ("going away"); `quand_tous_fermes` is called
    // once no client is left, at once when there is none.
    void arreter(std::function<void()> quand_tous_fermes);

    // Once the loop has ended: writes how many lines of clients were left out since the last
    // summary, so that the end of a flood is told too.
    void conclure();

  private:
    boost::asio::awaitable<void> accepter();
    // Makes room for one more connection in its upgrade, dropping the oldest if need be.
    void faire_place();

    void session_ouverte(const std::shared_ptr<Session>& session) override;
    bool place_libre() const override;
    void trame_recue(Session& session, std::string_view trame) override;
    void avertir(Session& session, std::string_view ligne) override;
    void session_fermee(const Session& session) override;

    boost::asio::ip::tcp::acceptor accepteur_;
    std::uint16_t port_;
    Rappels rappels_;
    std::vector<std::shared_ptr<Session>> sessions_;
    // Connections accepted, oldest first, that may still be in their upgrade.
    std::deque<std::weak_ptr<Session>> poignees_;
    std::function<void()> quand_tous_fermes_;
    // What clients cause, on standard error and on standard output, within bounds.
    LignesLimitees avertissements_;
    LignesLimitees arrivees_;
};

} // namespace vd::moteur
