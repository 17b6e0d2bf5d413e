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
// A client's queue holds, of each kind of state message, only the newest one not yet sent, so
// commands arriving faster than a client can take their echoes never make it grow. Events
// each tell of one action and all wait their turn; a client that lets this many pile up no
// longer reads and is cut off. The panel acts a few times a minute, so a client that reads
// at all never comes near it.
inline constexpr std::size_t MAX_EVENEMENTS_EN_ATTENTE = 256;
// What the system may hold for one client before its writes wait. A few tens of kilobytes are
// hundreds of messages; more would only let a slow reader get states seconds old from the
// system's buffers, where the queue above would have kept just the newest.
inline constexpr int TAMPON_ENVOI_CLIENT = 64 * 1024;
// What one client may send: frames beyond this pace wait in the system's buffers, where they
// slow their sender down instead of taking the engine's loop from everyone else. The interface
// sends at most one command per input event, a few dozen a second while a slider is dragged;
// this is far above that, and about what the loop can carry for one sender on its own.
inline constexpr double TRAMES_PAR_SECONDE = 5000;
inline constexpr double RAFALE_TRAMES = 5000;
// Connections take a descriptor each, and a desktop allows a process 1,024 of them. Those that
// have not finished their upgrade are few at any time in ordinary use: past this many, the
// oldest is dropped to make room for the newest, so idle connections cannot keep a client out.
inline constexpr std::size_t MAX_POIGNEES_EN_COURS = 64;
// Open clients beyond this many are refused, which keeps descriptors for the upgrades.
inline constexpr std::size_t MAX_CLIENTS = 512;
inline constexpr auto DELAI_POIGNEE_DE_MAIN = 10s;
// Lines that clients cause (faulty frames, refused connections, arrivals and departures) go to
// the host's log, which they must not flood: a client's first ones and the engine's first ones
// are written in full, the others counted and summed up in one line per period. Past the first
// ones, each of the two kinds of lines gets a few dozen lines an hour: a warning line reaches
// the log as some 165 bytes at most, an arrival as some 90, so whatever clients do, the log
// grows by less than 20 KB an hour.
inline constexpr std::size_t LIGNES_EN_CLAIR_PAR_CLIENT = 50;
inline constexpr std::size_t LIGNES_EN_CLAIR_EN_TOUT = 200;
inline constexpr double LIGNES_PAR_HEURE = 30;
inline constexpr double RESERVE_LIGNES = 30;
inline constexpr auto PERIODE_LIGNES_TUES = 600s;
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
