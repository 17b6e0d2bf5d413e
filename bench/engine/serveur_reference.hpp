// The floor the engine's figures are set against: a minimal WebSocket server on the loopback
// address that sends every frame it receives to every client, without reading it, on a thread
// of its own.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace vd::mesure {

class ServeurReference {
  public:
    ServeurReference();
    ~ServeurReference();
    ServeurReference(const ServeurReference&) = delete;
    ServeurReference& operator=(const ServeurReference&) = delete;

    std::uint16_t port() const { return port_; }

  private:
    struct Connexion;

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor accepteur_;
    std::uint16_t port_;
    std::vector<std::shared_ptr<Connexion>> connexions_;
    std::jthread fil_;
};

} // namespace vd::mesure
