// Sole owner of one operating-system file descriptor, closed when the owner ends.
#pragma once

#include <unistd.h>

#include <utility>

namespace vd::moteur {

class Descripteur {
  public:
    // A default owner holds -1, which fermer treats as nothing to close.
    Descripteur() = default;
    explicit Descripteur(int fd) : fd_{fd} {}
    // Moving sets the source to -1, so only one owner ever closes the descriptor.
    Descripteur(Descripteur&& autre) noexcept : fd_{std::exchange(autre.fd_, -1)} {}
    Descripteur& operator=(Descripteur&& autre) noexcept {
        // Without this check, self-assignment would close the descriptor it keeps.
        if (this != &autre) {
            fermer();
            fd_ = std::exchange(autre.fd_, -1);
        }
        return *this;
    }
    Descripteur(const Descripteur&) = delete;
    Descripteur& operator=(const Descripteur&) = delete;
    ~Descripteur() { fermer(); }

    int get() const { return fd_; }

  private:
    void fermer() {
        // A failing close is ignored.
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    int fd_ = -1;
};

} // namespace vd::moteur
