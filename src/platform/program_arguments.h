// The program's arguments as the system holds them. korven reads every path as bytes of the
// system's code page for files (on Windows the ANSI code page, as DOSBox and a DOS board's
// settings file name the host's files).
#pragma once

namespace korven::platform {

// On POSIX, argv stays as it is. On Windows the C runtime's argv, which spells a character the
// ANSI code page lacks as '?', is replaced by the command line as the system holds it (UTF-16):
// each argument in the ANSI code page when that spells it exactly, else in UTF-8, which the
// paths of the system (windows_path.h) then read as such. The new argv lives as long as the
// process; nothing is allocated.
void take_system_arguments(int& argc, char**& argv);

}  // namespace korven::platform
