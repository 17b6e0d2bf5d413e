// What the engine knows and reports: the simulator's COM 1 radio, the plugged panels and
// their lighting.
#pragma once

#include "engine/constantes.hpp"

#include <string>
#include <vector>

namespace vd::moteur {

// COM 1 frequencies in kHz.
struct Com1 {
    int active = COM1_ACTIVE_INITIALE;
    int standby = COM1_STANDBY_INITIALE;
};

// The radio data exists only while the simulator is connected.
struct EtatSimulateur {
    bool connecte = false;
    Com1 com1;
};

struct Panneau {
    std::string id; // the USB port, which also names the panel in events
    std::string nom;
    std::string type;
    std::string firmware;
    int protocole = 0;
};

// Levels in percent; the backlight level is common to all panels.
struct Eclairage {
    int retro = RETRO_INITIAL;
    int ecran = ECRAN_INITIAL;
    bool ecran_suit_retro = ECRAN_SUIT_RETRO_INITIAL;
};

struct EtatMoteur {
    EtatSimulateur simulateur;
    std::vector<Panneau> panneaux;
    Eclairage eclairage;
};

} // namespace vd::moteur
