// One client connection: the HTTP upgrade with its checks, then the WebSocket until either
// side closes. Lives on the engine's single event-loop thread, like everything it calls.
#pragma once

#include "engine/lignes_limitees.hpp"
#include "engine/messages.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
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
    // Whether one more client may open: false refuses the upgrade.
    virtual bool place_libre() const = 0;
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
    // A message's text is shared between every client it goes to.
    using Texte = std::shared_ptr<const std::string>;

    Session(boost::asio::ip::tcp::socket socket, HoteSession& hote);

    // Serves the connection to its end. Takes its own reference so the session outlives
    // every wait of the coroutine.
    static boost::asio::awaitable<void> servir(std::shared_ptr<Session> soi);

    // Queues a text frame; frames leave one at a time, in order. A state message replaces one of
    // its kind still waiting, in its place, since it says all the older one said.
    void envoyer(Sorte sorte, Texte texte);

    // Closes with "going away" once the queued frames have left.
    void fermer();

    // Drops a connection still in its upgrade, without a word: it has made room for another.
    void abandonner();

    // Whether the upgrade is still to be done: the client has not yet been let in or refused.
    bool en_poignee_de_main() const { return en_poignee_de_main_; }

    // How many warning lines this client has caused.
    LignesLimitees::Client& avertissements() { return avertissements_; }

  private:
    using Horloge = std::chrono::steady_clock;

    struct EnAttente {
        Sorte sorte;
        Texte texte;
    };

    boost::asio::awaitable<void> lire_trames();
    // Waits, when the client has sent faster than its pace, until it may send one more frame.
    boost::asio::awaitable<void> attendre_son_tour();
    void ecrire_suivant();
    void message_ecrit(const boost::system::error_code& erreur);
    void couper();

    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    HoteSession& hote_;
    // The front is being written while the queue is not empty.
    std::deque<EnAttente> file_;
    std::size_t evenements_en_attente_ = 0;
    bool en_poignee_de_main_ = true;
    bool ouverte_ = false;
    bool fermeture_demandee_ = false;
    LignesLimitees::Client avertissements_;
    // The frames the client may still send at once; they come back at the allowed pace.
    double jetons_;
    Horloge::time_point jetons_comptes_;
    boost::asio::steady_timer pause_;
};

} // namespace vd::moteur
