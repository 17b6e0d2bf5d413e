// The table generated at build time from the small fixture folder beside this header.
#pragma once

#include "platform/core/files/embedded_file_table.hpp"

namespace files_fixture {

desk::EmbeddedFileTable table();

} // namespace files_fixture
