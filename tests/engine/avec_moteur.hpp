// Test fixture: one real engine per test, started on a free port, and clients connected to it.
#pragma once

#include "tests/engine/pilote/client_ws.hpp"
#include "tests/engine/pilote/processus_moteur.hpp"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace vd::test {

// A frame is compared as JSON, whatever the order of its keys.
inline boost::json::value json(std::string_view texte) {
    return boost::json::parse(texte);
}

class AvecMoteur : public ::testing::Test {
  protected:
    void lancer(const Lancement& lancement = {}) {
        auto lance = ProcessusMoteur::lancer(lancement);
        ASSERT_TRUE(lance) << lance.error();
        moteur = std::move(*lance);
    }

    // The engine's first burst to a new client, in the order it comes.
    struct Salve {
        boost::json::object status, sim, panels, eclairage;
    };

    // A client already past the engine's first burst, which it checks and, when asked, keeps;
    // null after a recorded failure.
    std::unique_ptr<ClientWs> client(const Ouverture& ouverture = {}, Salve* salve = nullptr) {
        auto connecte = ClientWs::connecter(moteur->port(), ouverture);
        if (!connecte) {
            ADD_FAILURE() << "connexion refusée : " << connecte.error().statut << " "
                          << connecte.error().detail;
            return nullptr;
        }
        Salve recue;
        for (auto [type, message] :
             {std::pair{"status", &recue.status}, std::pair{"sim", &recue.sim},
              std::pair{"panels", &recue.panels}, std::pair{"eclairage", &recue.eclairage}}) {
            auto suivant = (*connecte)->recevoir();
            if (!suivant || suivant->at("type") != boost::json::value(type)) {
                ADD_FAILURE() << "salve initiale : " << type << " attendu";
                return nullptr;
            }
            *message = std::move(*suivant);
        }
        if (salve != nullptr) {
            *salve = std::move(recue);
        }
        return std::move(*connecte);
    }

    std::unique_ptr<ProcessusMoteur> moteur;
};

} // namespace vd::test
