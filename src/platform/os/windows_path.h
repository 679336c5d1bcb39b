// Paths on Windows. The program's paths are bytes of the ANSI code page (CP_ACP), as a DOS
// board's settings file, shared with DOSBox, names the host's files; the system takes UTF-16. A
// command-line argument the code page cannot spell is UTF-8 (program_arguments.h), and so is a
// path that is such an argument or the end of one (-CDIR, --dosbox=FILE). Only the *_windows.cc
// files use this.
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

// True when text lies in a command-line argument kept in UTF-8 (take_system_arguments).
bool is_utf8_argument(const char* text);

// The code page path is written in: UTF-8 for such an argument, else the ANSI code page.
unsigned path_code_page(const char* path);

}  // namespace korven::platform
