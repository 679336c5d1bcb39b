// The process's current folder, which relative paths (the settings file, KORVEN.COL, the paths
// the settings give) are taken from.
#pragma once

namespace korven::platform {

// Makes folder the current folder; a relative folder is taken from the current one. False when
// it cannot be entered, with the reason left for last_system_error().
bool change_directory(const char* folder);

}  // namespace korven::platform
