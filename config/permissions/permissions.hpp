// The host's permission data: the catalogue of every permission its services offer, and the
// table of what the interface may call (the window "main", the host's own content).
#pragma once

#include "platform/core/permissions/catalogue.hpp"
#include "platform/core/permissions/table.hpp"

#include <string_view>

namespace vd {

// The 13 services, their 348 allow and deny entries and their default groups.
desk::PermissionCatalogue construire_catalogue();

// The 98 granted command keys, each with one grant for the window label pattern
// `motif_fenetre`, compiled anew for every grant. A pattern that does not compile throws
// desk::FatalError: the host cannot start without its permissions.
desk::PermissionTable construire_table(std::string_view motif_fenetre);

} // namespace vd
