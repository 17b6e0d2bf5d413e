// The stand-in engine: serves the interface's WebSocket protocol with a simulated simulator and
// a simulated COM radio panel, so the whole system runs without either.
#include "engine/journal.hpp"
#include "engine/moteur.hpp"
#include "engine/options.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <vector>

namespace {

// With a standard stream closed, the next descriptor opened (a socket, a pipe) would take its
// number and receive our log lines or be read as the host's input.
void garantir_flux_standard() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1) {
            ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    garantir_flux_standard();
    // Once the host is gone its pipes are closed; a write there must fail, not kill the engine.
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto options =
        vd::moteur::lire_options(arguments, [](const char* nom) -> std::optional<std::string> {
            const char* valeur = std::getenv(nom);
            return valeur == nullptr ? std::nullopt : std::optional<std::string>{valeur};
        });
    if (!options) {
        vd::moteur::ecrire_avertissement(options.error());
        return 2;
    }
    try {
        return vd::moteur::executer_moteur(*options);
    } catch (const std::exception& erreur) {
        vd::moteur::ecrire_avertissement(std::string{"erreur fatale : "} + erreur.what());
        return 1;
    }
}
