// The host's configuration record, written from constants.
#pragma once

#include "config/contexte/constantes.hpp"
#include "platform/core/context/host_configuration.hpp"
#include "platform/core/context/package_identity.hpp"

namespace vd {

// Throws desk::FatalError when the development-server address does not parse.
desk::HostConfiguration construire_configuration(const ConstantesContexte& constantes);

// The package identity; throws desk::FatalError when the version does not parse.
desk::PackageIdentity construire_identite(const ConstantesContexte& constantes);

} // namespace vd
