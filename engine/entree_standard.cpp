/*
 * Watches standard input on a thread of its own, waiting with `poll` on both standard input and
 * the read end of a wake-up pipe. `demarrer` creates the pipe, builds the watcher and only then
 * starts the thread that runs `surveiller`. Bytes are gathered into lines: a "shutdown" line, the
 * end of input or a read error calls the callback and ends the thread, and any other non-blank
 * line becomes a warning. The destructor writes one byte to the pipe so that a thread still
 * waiting returns without calling the callback.
 */
#include "engine/entree_standard.hpp"

#include "engine/journal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace vd::moteur {

namespace {

constexpr std::string_view LIGNE_ARRET = "shutdown";
// The host writes one short line; a longer one is noise and is not kept whole.
constexpr std::size_t LONGUEUR_MAX_LIGNE = 256;

// Returns the slice between the first and last non-blank characters, or an empty view when the
// text is empty or all blank; "  shutdown\r" gives "shutdown", so a line ended by CRLF still
// matches.
std::string_view sans_blancs(std::string_view texte) {
    constexpr std::string_view blancs = " \t\r\n\v\f";
    const auto debut = texte.find_first_not_of(blancs);
    if (debut == std::string_view::npos) {
        return {};
    }
    // Length is last minus first plus one: for " ab " the first is 1 and the last is 2, so two
    // characters are kept.
    return texte.substr(debut, texte.find_last_not_of(blancs) - debut + 1);
}

} // namespace

std::expected<std::unique_ptr<SurveillanceEntree>, std::string>
SurveillanceEntree::demarrer(Rappel rappel) {
    std::array<int, 2> tube{};
    // O_CLOEXEC keeps both ends of the pipe out of any program this process starts.
    if (::pipe2(tube.data(), O_CLOEXEC) != 0) {
        return std::unexpected(fmt::format("tube de réveil impossible : {}", std::strerror(errno)));
    }
    auto surveillance =
        std::make_unique<SurveillanceEntree>(Cle{}, Descripteur{tube[0]}, Descripteur{tube[1]});
    // The thread starts only once the object is owned by the `unique_ptr`, so the raw pointer it
    // captures stays valid until the destructor runs.
    surveillance->fil_ = std::jthread{
        [s = surveillance.get(), rappel = std::move(rappel)] { s->surveiller(rappel); }};
    return surveillance;
}

SurveillanceEntree::SurveillanceEntree(Cle, Descripteur reveil_lecture, Descripteur reveil_ecriture)
    : reveil_lecture_{std::move(reveil_lecture)}, reveil_ecriture_{std::move(reveil_ecriture)} {}

// `fil_` is declared after both descriptors, so it is destroyed first: the thread is joined while
// the pipe is still open.
SurveillanceEntree::~SurveillanceEntree() {
    const char octet = 0;
    // If the write fails the thread has already ended; joining is then immediate.
    [[maybe_unused]] const auto ecrit = ::write(reveil_ecriture_.get(), &octet, 1);
}

void SurveillanceEntree::surveiller(const Rappel& rappel) const {
    std::string ligne;
    // Reads take up to 512 bytes, and a line can span several reads; that is why `ligne` lives
    // outside the loop.
    std::array<char, 512> tampon{};
    for (;;) {
        std::array<pollfd, 2> attentes{pollfd{STDIN_FILENO, POLLIN, 0},
                                       pollfd{reveil_lecture_.get(), POLLIN, 0}};
        // A timeout of -1 waits with no limit; an interrupted wait is simply retried.
        if (::poll(attentes.data(), attentes.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            rappel(FinEntree::Erreur);
            return;
        }
        // The wake-up is checked before standard input, so input still pending once the engine
        // ends is never acted on.
        if (attentes[1].revents != 0) {
            return; // the engine is ending on its own
        }
        if (attentes[0].revents == 0) {
            continue;
        }
        // POLLNVAL means standard input is not an open descriptor.
        if ((attentes[0].revents & POLLNVAL) != 0) {
            rappel(FinEntree::FinDeFichier); // no standard input at all
            return;
        }
        const auto lus = ::read(STDIN_FILENO, tampon.data(), tampon.size());
        if (lus < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            rappel(FinEntree::Erreur);
            return;
        }
        if (lus == 0) {
            rappel(FinEntree::FinDeFichier);
            return;
        }
        // Only a line feed ends a line, and bytes past the first 256 are dropped, so memory stays
        // bounded whatever the host sends. Text after the last line feed is not checked when the
        // input ends.
        for (const char c : std::string_view{tampon.data(), static_cast<std::size_t>(lus)}) {
            if (c != '\n') {
                if (ligne.size() < LONGUEUR_MAX_LIGNE) {
                    ligne.push_back(c);
                }
                continue;
            }
            if (sans_blancs(ligne) == LIGNE_ARRET) {
                rappel(FinEntree::Arret);
                return;
            }
            // Blank lines are skipped silently; any other line is quoted through `citer`, so its
            // control characters cannot split or forge a log line.
            if (!sans_blancs(ligne).empty()) {
                ecrire_avertissement(
                    fmt::format("entrée standard : ligne ignorée {}", citer(ligne)));
            }
            ligne.clear();
        }
    }
}

} // namespace vd::moteur
