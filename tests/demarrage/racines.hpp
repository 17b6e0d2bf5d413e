// A private tree for a test's registry: file-backed hives and the two autostart folders, in a
// temporary folder reachable by the unprivileged user some tests switch to.
#pragma once

#include "platform/linux/registry/autostart_registry.hpp"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace essai {

namespace fs = std::filesystem;

struct Racines {
    fs::path base;
    Racines() {
        char modele[] = "/tmp/vd-registre-XXXXXX";
        base = ::mkdtemp(modele);
        fs::permissions(base, fs::perms::all);
    }
    ~Racines() { fs::remove_all(base); }
    Racines(const Racines&) = delete;
    Racines& operator=(const Racines&) = delete;

    desk::registry::FileRegistry registre() const {
        return desk::registry::FileRegistry(base / "machine", base / "user");
    }
    fs::path autostart_machine() const { return base / "xdg" / "autostart"; }
    fs::path autostart_utilisateur() const { return base / "config" / "autostart"; }
    desk::registry::AutostartRegistry registre_autostart() const {
        return desk::registry::AutostartRegistry(registre(), autostart_machine(),
                                                 autostart_utilisateur());
    }
};

// Runs `corps` in a child process and gives its exit code (99 for an exception), or -signal. The
// child is ended by SIGALRM after `secondes`, so a call that blocks shows as -SIGALRM instead of
// hanging the run.
inline int dans_un_enfant(const std::function<int()>& corps, unsigned secondes = 30) {
    const pid_t enfant = ::fork();
    if (enfant == 0) {
        ::alarm(secondes);
        try {
            ::_exit(corps());
        } catch (...) {
            ::_exit(99); // an exception never runs the rest of the suite in the child
        }
    }
    int statut = 0;
    ::waitpid(enfant, &statut, 0);
    return WIFEXITED(statut) ? WEXITSTATUS(statut) : -WTERMSIG(statut);
}

} // namespace essai
