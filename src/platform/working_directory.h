// The process's current folder, which relative paths (the settings file, KORVEN.COL, the paths
// the settings give) are taken from.
#pragma once

#include "platform/system_error.h"

namespace korven::platform {

// Makes folder the current folder; a relative folder is taken from the current one. False when
// it cannot be entered, with the system's reason in `reason`.
bool change_directory(const char* folder, SystemReason& reason);

}  // namespace korven::platform
