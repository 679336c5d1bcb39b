// What differs between the systems korven is built for in how a program talks to its user: the
// help's examples, "/?" on Windows, and the line end of the text it writes on the screen.
#pragma once

#include <string_view>

namespace korven::platform {

enum class SystemKind { kPosix, kWindows };

// The system of this build.
SystemKind this_system();

// The line end of text on the system's screen and in what is redirected from it: "\n" on POSIX,
// CR LF on Windows, as cmd's own commands write it.
constexpr std::string_view text_line_end(SystemKind system) {
  return system == SystemKind::kWindows ? "\r\n" : "\n";
}

}  // namespace korven::platform
