// The reason of a failed system call on Windows, in the numbers and so the words of POSIX.
// Only the *_windows.cc files use this.
#pragma once

#include "platform/system_error.h"

namespace korven::platform {

// The reason for the calling thread's GetLastError(); 0 for one errno has no name for.
SystemReason windows_reason();

}  // namespace korven::platform
