// Fixed values of the stand-in engine: where it listens, what it accepts, and the pace of its
// simulated simulator and panel.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vd::moteur {

using namespace std::chrono_literals;

// The version reported in "status"; the build passes the project's version.
inline constexpr std::string_view VERSION_MOTEUR = VD_VERSION_MOTEUR;

// Loopback only: nothing outside this machine may reach the panels.
inline constexpr std::string_view ADRESSE_ECOUTE = "127.0.0.1";
inline constexpr std::uint16_t PORT_PAR_DEFAUT = 8766;

// A command is a few dozen bytes; anything far larger is a misbehaving client.
inline constexpr std::size_t TAILLE_MAX_TRAME = 64 * 1024;
inline constexpr std::size_t TAILLE_MAX_ENTETE_HTTP = 8 * 1024;
// A client that stops reading would make its queue grow without end; past this many
// unsent messages it is cut off.
inline constexpr std::size_t MAX_MESSAGES_EN_ATTENTE = 4096;
inline constexpr auto DELAI_POIGNEE_DE_MAIN = 10s;
// Lines that clients cause (faulty frames, refused connections, arrivals and departures) go to
// the host's log, which they must not flood: a client's first ones and the engine's first ones
// are written in full, the others counted and summed up in one line per period.
inline constexpr std::size_t LIGNES_EN_CLAIR_PAR_CLIENT = 50;
inline constexpr std::size_t LIGNES_EN_CLAIR_EN_TOUT = 200;
inline constexpr auto PERIODE_LIGNES_TUES = 10s;
// At shutdown the clients get this long to take the close frame; the whole end must
// stay well inside the 100 ms the host allows.
inline constexpr auto DELAI_FERMETURE_CLIENTS = 40ms;

// Simulation pace. The simulator "starts" after the engine, then the panel is plugged in,
// so the interface passes through every state it can show.
inline constexpr auto DELAI_CONNEXION_SIMULATEUR = 3000ms;
inline constexpr auto DELAI_BRANCHEMENT_PANNEAU = 5000ms;
// The simulated panel turns its knob or presses TFR this often, which fills the journal.
inline constexpr auto PERIODE_ACTION_PANNEAU = 20000ms;
// Upper bound accepted for any of the delays above when overridden.
inline constexpr auto DELAI_MAX_REGLABLE = 3600000ms;

// COM 1 frequency band and knob step, in kHz.
inline constexpr int KHZ_MIN = 118000;
inline constexpr int KHZ_MAX = 136975;
inline constexpr int PAS_MOLETTE_KHZ = 25;
inline constexpr int COM1_ACTIVE_INITIALE = 122800;
inline constexpr int COM1_STANDBY_INITIALE = 119100;

// Lighting levels in percent.
inline constexpr int NIVEAU_MIN = 0;
inline constexpr int NIVEAU_MAX = 100;
inline constexpr int RETRO_INITIAL = 70;
inline constexpr int ECRAN_INITIAL = 70;
inline constexpr bool ECRAN_SUIT_RETRO_INITIAL = true;

// The one simulated panel.
#ifdef _WIN32
inline constexpr std::string_view PANNEAU_PORT_USB = "COM3";
#else
inline constexpr std::string_view PANNEAU_PORT_USB = "/dev/ttyACM0";
#endif
inline constexpr std::string_view PANNEAU_NOM = "Radio COM";
inline constexpr std::string_view PANNEAU_TYPE = "com";
inline constexpr std::string_view PANNEAU_FIRMWARE = "2.3.1";
inline constexpr int PANNEAU_PROTOCOLE = 2;

// The word of an "event" for a press of TFR, and the one for a knob turn.
inline constexpr std::string_view GENRE_TRANSFERT = "swap";
inline constexpr std::string_view GENRE_MOLETTE = "molette";

} // namespace vd::moteur
