#include "engine/lignes_limitees.hpp"

#include <fmt/format.h>

namespace vd::moteur {

LignesLimitees::LignesLimitees(boost::asio::any_io_executor executeur, Limites limites,
                               std::string resume, Ecrire ecrire)
    : minuterie_{std::move(executeur)}, limites_{limites}, resume_{std::move(resume)},
      ecrire_{std::move(ecrire)} {}

bool LignesLimitees::dans_allocation(std::size_t& ecrites, Horloge::time_point& derniere,
                                     std::size_t allocation, Horloge::time_point maintenant) const {
    if (maintenant - derniere >= limites_.periode) {
        ecrites = 0;
    }
    derniere = maintenant;
    if (ecrites >= allocation) {
        return false;
    }
    ++ecrites;
    return true;
}

void LignesLimitees::ecrire(Client& client, std::string_view ligne) {
    const auto maintenant = Horloge::now();
    // Both allowances see every line, so that neither comes back while the flood goes on.
    const bool du_client =
        dans_allocation(client.ecrites_, client.derniere_, limites_.par_client, maintenant);
    const bool de_tous =
        dans_allocation(tout_.ecrites_, tout_.derniere_, limites_.en_tout, maintenant);
    if (du_client && de_tous) {
        ecrire_(ligne);
    } else {
        taire();
    }
}

void LignesLimitees::ecrire(std::string_view ligne) {
    if (dans_allocation(tout_.ecrites_, tout_.derniere_, limites_.en_tout, Horloge::now())) {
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
