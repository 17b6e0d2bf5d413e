// The first-launch step: start at log-on is turned on once per user profile.
#pragma once

#include "platform/core/autostart/autostart.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace desk {
class HostHandle;
}

namespace vd {

inline constexpr std::string_view NOM_ENTREE_DEMARRAGE = "Vantorel Dudivu";
inline constexpr std::string_view ARGUMENT_MINIMISE = "--minimized";
inline constexpr std::string_view MARQUEUR_DEMARRAGE_AUTO = "demarrage_auto_initialise";

// On the first launch (no marker in the per-user data directory) turns start at log-on on,
// logs the outcome and leaves the empty marker, so the user's later choice stands. Runs on the
// main thread during the set-up step; never fails from the caller's view.
void init_demarrage_auto(const desk::HostHandle& app);

// The same step with its inputs spelt out: the per-user data directory (an error when it
// cannot be resolved) and the start-at-log-on operations.
void init_demarrage_auto(const std::expected<std::filesystem::path, std::string>& dossier,
                         const desk::Autostart& demarrage);

} // namespace vd
