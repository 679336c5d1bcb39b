// The lines korven writes about a run that cannot start (standard error): paths in them are
// shown with their letters on every system.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace korven::platform {

// Longest line written; the rest of a longer one is cut, its line end always written.
inline constexpr std::size_t kMessageLineRoom = 1024;

// Writes the parts as one line on fd, each control byte as '?', ended by the system's line end;
// false on a write error. On POSIX the bytes go as they are. On Windows each part is text in the
// code page the program holds it in (windows_path.h: the ANSI code page, or UTF-8 within a
// command-line argument that code page cannot spell): a console gets its letters as UTF-16
// (WriteConsoleW), whatever its code page; a file or a pipe gets them in UTF-8, as the task
// script's log holds its own lines and Notepad reads them.
bool write_message_line(int fd, std::span<const std::string_view> parts);

}  // namespace korven::platform
