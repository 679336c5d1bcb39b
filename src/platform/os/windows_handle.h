// System handles beneath the C runtime's descriptors on Windows, for the *_windows.cc files.
#pragma once

#include <windows.h>

#include "platform/file_identity.h"

namespace korven::platform {

// The sharing of every handle korven opens on a file only to look at it or read it: the board
// may be writing it, or replace it, meanwhile.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The handle of a descriptor; INVALID_HANDLE_VALUE for none.
HANDLE handle_of(int fd);

// Which file handle is open on; not known for a device or pipe.
FileIdentity identity_of_handle(HANDLE handle);

// Which file a system (UTF-16) path names, following links; not known when none is there.
FileIdentity identity_of_wide_path(const wchar_t* path);

}  // namespace korven::platform
