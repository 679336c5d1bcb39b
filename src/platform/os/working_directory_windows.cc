// The folder goes to the system as given, only widened from the code page it is written in
// (windows_path.h): the system takes a relative one from the current folder itself.
#include <windows.h>

#include "platform/os/windows_error.h"
#include "platform/os/windows_path.h"
#include "platform/working_directory.h"

namespace korven::platform {

bool change_directory(const char* folder, SystemReason& reason) {
  wchar_t wide[kWidePathRoom];
  if (folder == nullptr || folder[0] == '\0' ||
      MultiByteToWideChar(path_code_page(folder), MB_ERR_INVALID_CHARS, folder, -1, wide,
                          static_cast<int>(kWidePathRoom)) <= 1) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    reason = windows_reason();
    return false;
  }
  if (SetCurrentDirectoryW(wide)) return true;
  reason = windows_reason();
  return false;
}

}  // namespace korven::platform
