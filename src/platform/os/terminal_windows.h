// Windows' side of the terminal beyond terminal.h: the console's settings that the program
// changes while it runs (virtual-terminal processing, the UTF-8 output code page), given back
// when it ends or is interrupted. Realised in terminal_windows.cc.
#pragma once

namespace korven::platform {

// Puts the settings back as they were before the program changed them; safe to call more than
// once and from the console control handler's thread.
void restore_console_settings();

}  // namespace korven::platform
