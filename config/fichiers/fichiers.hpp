// The interface's files, compiled into the host as constant data when the host is built.
#pragma once

#include "platform/core/files/embedded_file_table.hpp"

namespace vd {

// The table of the built interface: every file of its build output under its absolute URL path,
// brotli-compressed. The host never reads the build output at run time.
desk::EmbeddedFileTable table_fichiers_embarques();

} // namespace vd
