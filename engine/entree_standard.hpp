// Watches standard input, where the host that manages the engine writes "shutdown" when the
// application quits, and which reaches its end when the host goes away. Runs on a thread of
// its own so that the engine's event loop never blocks on the pipe.
#pragma once

#include "engine/descripteur.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vd::moteur {

enum class FinEntree {
    Arret,        // the line "shutdown"
    FinDeFichier, // the host closed its end of the pipe, or ended
    Erreur,       // standard input cannot be read any more
};

class SurveillanceEntree {
    // Only `demarrer` makes one, so a watcher always has its thread.
    struct Cle {
        explicit Cle() = default;
    };

  public:
    // Called once, on the watching thread, when the engine should end.
    using Rappel = std::function<void(FinEntree)>;

    static std::expected<std::unique_ptr<SurveillanceEntree>, std::string> demarrer(Rappel rappel);

    SurveillanceEntree(Cle, Descripteur reveil_lecture, Descripteur reveil_ecriture);

    // Stops the watching thread if it still runs, and waits for it.
    ~SurveillanceEntree();

    SurveillanceEntree(const SurveillanceEntree&) = delete;
    SurveillanceEntree& operator=(const SurveillanceEntree&) = delete;

  private:
    void surveiller(const Rappel& rappel) const;

    // A pipe whose write end wakes the thread out of its wait when the engine ends first.
    Descripteur reveil_lecture_;
    Descripteur reveil_ecriture_;
    std::jthread fil_;
};

} // namespace vd::moteur
