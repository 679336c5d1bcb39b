// A file is its volume's serial number and its index on that volume: hard links and every
// spelling of a path (case, "/" or "\", "." and "..", the \\?\ form) give the same pair.
#include <windows.h>

#include "platform/file_identity.h"
#include "platform/os/windows_handle.h"
#include "platform/os/windows_path.h"

namespace korven::platform {

FileIdentity identity_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &information)) {
    return {};
  }
  const std::uint64_t index = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 |
                              information.nFileIndexLow;
  return FileIdentity{true, information.dwVolumeSerialNumber, index};
}

FileIdentity identity_of_fd(int fd) {
  if (fd < 0) return {};
  return identity_of_handle(handle_of(fd));
}

FileIdentity identity_of_path(const char* path) {
  wchar_t wide[kWidePathRoom];
  if (!system_path(path, wide)) return {};
  return identity_of_wide_path(wide);
}

FileIdentity identity_of_wide_path(const wchar_t* path) {
  // No access asked for: the file's numbers are readable even when another program holds it.
  const HANDLE handle =
      CreateFileW(path, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = identity_of_handle(handle);
  CloseHandle(handle);
  return identity;
}

}  // namespace korven::platform
