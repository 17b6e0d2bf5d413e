// Lines caused by clients, kept within bounds. Any program of this machine may connect to the
// engine and send it whatever it likes; each faulty frame costs a line, and the host writes every
// line of ours to its log, whose size is bounded: without a bound of our own, a flood of faulty
// frames or of connections would push everything else out of that log, and a slow flood would
// do it too, only later.
//
// So each client's first lines are written in full, and the engine's first lines in all; past
// either allowance a line is only counted, and one line per period says how many were left out.
// The engine's allowance is given once: quiet does not bring it back. After it, lines come back
// at a slow pace over the hours, and never pile up beyond a small reserve, so however clients
// spread their lines over time, the log grows by a few kilobytes an hour at most. A client's own
// allowance lasts as long as its connection.
//
// Lives on the engine's single event-loop thread, like everything that calls it.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vd::moteur {

class LignesLimitees {
  public:
    using Horloge = std::chrono::steady_clock;
    using Ecrire = std::function<void(std::string_view)>;

    struct Limites {
        std::size_t par_client;
        // The engine's first lines, once.
        std::size_t en_tout;
        // After them: lines given back per hour, and the most that can be saved up.
        double par_heure;
        double reserve;
        // How often a summary of the lines left out may be written.
        std::chrono::milliseconds periode;
    };

    // What one client has used of its allowance.
    class Client {
        friend class LignesLimitees;
        std::size_t ecrites_ = 0;
    };

    // `resume` is the summary line, with a placeholder for the number of lines left out and
    // one for the period in seconds.
    LignesLimitees(boost::asio::any_io_executor executeur, Limites limites, std::string resume,
                   Ecrire ecrire);

    // A line that `client` caused.
    void ecrire(Client& client, std::string_view ligne);
    // A line that no one client caused alone.
    void ecrire(std::string_view ligne);

    // Writes the summary of the lines left out so far, if any, and stops the period's timer:
    // the engine is ending.
    void conclure();

  private:
    // Takes one line from the engine's budget, if there is one left.
    bool prendre();
    void taire();
    void fin_de_periode();
    void resumer();

    boost::asio::steady_timer minuterie_;
    Limites limites_;
    std::string resume_;
    Ecrire ecrire_;
    double restantes_;
    Horloge::time_point comptees_;
    std::size_t tues_ = 0;
    bool periode_en_cours_ = false;
};

} // namespace vd::moteur
