// Paths on Windows. The program's paths are bytes of the ANSI code page (CP_ACP), as the C
// runtime hands over the command line and as a DOS board's settings file, shared with DOSBox,
// names the host's files; the system takes UTF-16. Only the *_windows.cc files use this.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace korven::platform {

// Room for a full path in the \\?\ form (the prefix and a terminator included).
inline constexpr std::size_t kWidePathRoom = 4096 + 16;

// The absolute path the system is given for path: made full against the current folder ("\"
// and "/" both separate folders, "." and ".." resolved), then in the \\?\ form (\\?\UNC\ for a
// \\server\share path), which has no 260-character limit. A device ("NUL", "COM1", "CON", also
// as "C:\BBS\NUL") comes back in the \\.\ form. False for an empty path, one that does not fit
// or bytes that are not text of the code page.
bool system_path(const char* path, std::span<wchar_t> out);

// UTF-16 to UTF-8 and back, for the paths kept in the fixed-size char fields of the portable
// structures. False when the text does not fit.
bool wide_to_utf8(const wchar_t* wide, std::span<char> out);
bool utf8_to_wide(const char* text, std::span<wchar_t> out);

bool starts_with(const wchar_t* text, std::wstring_view prefix);

}  // namespace korven::platform
