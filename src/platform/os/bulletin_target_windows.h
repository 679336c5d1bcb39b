// Where a bulletin's path leads on Windows, and whether it is a file the run may not write: the
// system paths (\\?\ form) compared as the file system compares names.
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/bulletin_file.h"

namespace korven::platform {

// The file name part of a system path (after the last "\").
const wchar_t* name_part(const wchar_t* path);

// A temporary is named NAME.korven-XXXXXXXX, and ReplaceFileW's backup of the old file that
// name with "-old" added. NAME is as much of the target's name as leaves room for both within
// 255 bytes of UTF-8, the limit of the POSIX file systems that a share or wine keeps files on,
// and so also within Windows' 255 UTF-16 units (no character takes more units than bytes);
// whole characters only, never half of a surrogate pair. How much of the system path full its
// temporaries begin with: the folder and that part of the name.
inline constexpr std::wstring_view kTemporaryMark = L".korven-";
inline constexpr std::wstring_view kBackupSuffix = L"-old";
inline constexpr std::size_t kTemporaryTagLength = 8;  // the X's, in hexadecimal digits
std::size_t temporaries_prefix(const wchar_t* full);

// Two system paths name the same place, without regard to case.
bool same_system_path(const wchar_t* a, const wchar_t* b);

// The system's own name of what handle is open on: links and junctions followed, short (8.3)
// names made long. False when it has none that fits.
bool final_path_of(HANDLE handle, std::span<wchar_t> out);

// Where a file at the system path full is or would be: the final path of the file when it is
// there, else that of its folder with the name added, else full as it stands.
void place_of(const wchar_t* full, std::span<wchar_t> out);

// The file at full, opened to be looked at (INVALID_HANDLE_VALUE, with the reason in
// GetLastError, when it cannot be). Its name is missing, or its file not to be opened, for an
// instant while another run replaces it (between the two moves of ReplaceFileW): then it is
// looked for again, for up to a second. A file missing is looked for once more.
HANDLE open_existing(const wchar_t* full);

}  // namespace korven::platform
