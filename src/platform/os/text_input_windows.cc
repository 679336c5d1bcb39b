#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/text_input.h"
#include "platform/os/windows_error.h"
#include "platform/os/windows_handle.h"
#include "platform/os/windows_path.h"

namespace korven::platform {

bool open_input_file(InputStream& in, const char* path, std::span<char> buffer) {
  in = InputStream{};
  wchar_t wide[kWidePathRoom];
  if (!system_path(path, wide)) return false;
  // Shared for everything: the board may be writing the log, or replace it, while it is read.
  const HANDLE handle =
      CreateFileW(wide, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    in.open_failure = windows_reason();  // the reason a message about the file tells
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) == FILE_TYPE_DISK &&
      (!GetFileInformationByHandle(handle, &information) ||
       (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
    in.open_failure = {EISDIR};
    CloseHandle(handle);
    return false;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    in.open_failure = {errno};  // the C runtime's reason
    CloseHandle(handle);
    return false;
  }
  open_input_descriptor(in, fd, buffer);
  return true;
}

}  // namespace korven::platform
