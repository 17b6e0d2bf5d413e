/*
 * Bounds the lines clients cause, using two allowances: each client's own count, and the engine's
 * shared budget `restantes_`, which refills slowly over time. A line is passed to `ecrire_` only
 * while both allow it. A refused line is counted, and the first refusal of a period arms a timer;
 * when it fires, one summary line reports the count. `conclure` cancels that timer and writes any
 * pending summary at once.
 */
#include "engine/lignes_limitees.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vd::moteur {

LignesLimitees::LignesLimitees(boost::asio::any_io_executor executeur, Limites limites,
                               std::string resume, Ecrire ecrire)
    : minuterie_{std::move(executeur)}, limites_{limites}, resume_{std::move(resume)},
      ecrire_{std::move(ecrire)},
      restantes_{static_cast<double>(limites.en_tout)}, comptees_{Horloge::now()} {}

bool LignesLimitees::prendre() {
    const auto maintenant = Horloge::now();
    // The elapsed time is expressed in hours: 30 minutes at `par_heure` 4 gives back 2 lines.
    const std::chrono::duration<double, std::ratio<3600>> ecoule = maintenant - comptees_;
    comptees_ = maintenant;
    // Lines come back only into the reserve: what is left of the first allowance never grows.
    if (restantes_ < limites_.reserve) {
        // The budget is capped at `reserve`, so a starting allowance above it only shrinks until
        // it falls below.
        restantes_ = std::min(limites_.reserve, restantes_ + ecoule.count() * limites_.par_heure);
    }
    if (restantes_ < 1) {
        return false;
    }
    restantes_ -= 1;
    return true;
}

void LignesLimitees::ecrire(Client& client, std::string_view ligne) {
    // The client's own count is checked first, so a client past its own allowance does not use up
    // the shared budget.
    if (client.ecrites_ < limites_.par_client && prendre()) {
        ++client.ecrites_;
        ecrire_(ligne);
    } else {
        taire();
    }
}

void LignesLimitees::ecrire(std::string_view ligne) {
    if (prendre()) {
        ecrire_(ligne);
    } else {
        taire();
    }
}

void LignesLimitees::taire() {
    ++tues_;
    if (!periode_en_cours_) {
        periode_en_cours_ = true;
        minuterie_.expires_after(limites_.periode);
        // A timer cancelled by `conclure` completes with an error, so no second summary is
        // written.
        minuterie_.async_wait([this](const boost::system::error_code& erreur) {
            if (!erreur) {
                fin_de_periode();
            }
        });
    }
}

void LignesLimitees::fin_de_periode() {
    periode_en_cours_ = false;
    if (tues_ > 0) {
        resumer();
    }
}

void LignesLimitees::resumer() {
    const auto secondes =
        std::chrono::duration_cast<std::chrono::seconds>(limites_.periode).count();
    // `resume_` is only known at run time; its first placeholder receives the count and its second
    // the period in seconds.
    ecrire_(fmt::format(fmt::runtime(resume_), tues_, secondes));
    tues_ = 0;
}

void LignesLimitees::conclure() {
    minuterie_.cancel();
    periode_en_cours_ = false;
    if (tues_ > 0) {
        resumer();
    }
}

} // namespace vd::moteur
