// One client connection: the HTTP upgrade with its checks, then the WebSocket until either
// side closes. Lives on the engine's single event-loop thread, like everything it calls.
#pragma once

#include "engine/lignes_limitees.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace vd::moteur {

class Session;

// What a session tells the server about its life.
class HoteSession {
  public:
    // The WebSocket is open; the session can be sent messages from now on.
    virtual void session_ouverte(const std::shared_ptr<Session>& session) = 0;
    // A text frame arrived (never larger than the frame limit).
    virtual void trame_recue(Session& session, std::string_view trame) = 0;
    // Something the client did wrong, for a warning line.
    virtual void avertir(Session& session, std::string_view ligne) = 0;
    // The WebSocket ended, whoever closed it.
    virtual void session_fermee(const Session& session) = 0;

  protected:
    ~HoteSession() = default;
};

class Session : public std::enable_shared_from_this<Session> {
  public:
    // Messages are shared between every client they go to.
    using Message = std::shared_ptr<const std::string>;

    Session(boost::asio::ip::tcp::socket socket, HoteSession& hote);

    // Serves the connection to its end. Takes its own reference so the session outlives
    // every wait of the coroutine.
    static boost::asio::awaitable<void> servir(std::shared_ptr<Session> soi);

    // Queues a text frame; frames leave one at a time, in order.
    void envoyer(Message message);

    // Closes with "going away" once the queued frames have left.
    void fermer();

    // How many warning lines this client has caused of late.
    LignesLimitees::Client& avertissements() { return avertissements_; }

  private:
    boost::asio::awaitable<void> lire_trames();
    void ecrire_suivant();
    void message_ecrit(const boost::system::error_code& erreur);
    void couper();

    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    HoteSession& hote_;
    std::deque<Message> file_;
    bool ouverte_ = false;
    bool fermeture_demandee_ = false;
    LignesLimitees::Client avertissements_;
};

} // namespace vd::moteur
