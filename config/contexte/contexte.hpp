// Building the application context: once per process, on a thread of its own.
#pragma once

#include "config/contexte/constantes.hpp"
#include "platform/core/context/application_context.hpp"

namespace vd {

// Builds the whole context from constants, the icon resource and the file table handed in.
// A constant that does not parse throws desk::FatalError (the caller's thread unwinds).
desk::ApplicationContext construire_contexte(desk::EmbeddedFileTable table,
                                             const ConstantesContexte& constantes = CONSTANTES);

// What the context thread hands back: the context, or the report of its fatal failure.
using ResultatContexte = std::expected<desk::ApplicationContext, std::string>;

// The context thread's body: construire_contexte with every fatal failure caught.
ResultatContexte fil_contexte(desk::EmbeddedFileTable table, const ConstantesContexte& constantes);

// Runs fil_contexte on a new thread with `pile` bytes of stack and joins it at once.
// If the thread cannot be created, or construction fails, the failure is written to the
// standard error stream and the process ends with exit code 101: nothing else exists yet.
desk::ApplicationContext obtenir_contexte(desk::EmbeddedFileTable table,
                                          const ConstantesContexte& constantes = CONSTANTES,
                                          std::size_t pile = PILE_CONTEXTE);

} // namespace vd
