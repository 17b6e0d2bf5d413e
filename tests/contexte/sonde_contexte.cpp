// Builds the application context as the host does and reports what it holds.
// Usage: sonde_contexte [version url pattern [stack-bytes]]
#include "config/contexte/contexte.hpp"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    vd::ConstantesContexte constantes = vd::CONSTANTES;
    std::size_t pile = vd::PILE_CONTEXTE;
    if (argc >= 4) {
        constantes.version = argv[1];
        constantes.url_developpement = argv[2];
        constantes.motif_fenetre = argv[3];
    }
    if (argc >= 5)
        pile = std::stoull(argv[4]);
    desk::ApplicationContext contexte = vd::obtenir_contexte(desk::EmbeddedFileTable({}, {}, {}), constantes, pile);
    std::printf("icone=%s version=%s\n", contexte.default_window_icon ? "oui" : "non",
                contexte.package_info.version.to_string().c_str());
    return 0;
}
