// The reason of a failed system call on Windows, carried in errno: last_system_error() tells
// it, and tells it in the same words as on POSIX. Only the *_windows.cc files use this.
#pragma once

namespace korven::platform {

// Sets errno from the calling thread's GetLastError(); 0 for a reason errno has no name for,
// so that the caller's own words are used.
void keep_windows_error_in_errno();

}  // namespace korven::platform
