#include <windows.h>

#include <cerrno>

#include "platform/os/windows_error.h"

namespace korven::platform {

SystemReason windows_reason() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return {ENOENT};
    case ERROR_ACCESS_DENIED:
      return {EACCES};
    case ERROR_SHARING_VIOLATION:  // another program holds the file without sharing it
    case ERROR_LOCK_VIOLATION:
      return {EBUSY};
    case ERROR_DIRECTORY:  // a file where a folder was named
      return {ENOTDIR};
    case ERROR_FILENAME_EXCED_RANGE:
      return {ENAMETOOLONG};
    case ERROR_NOT_READY:
      return {ENODEV};
    case ERROR_CRC:  // a disk that fails
    case ERROR_READ_FAULT:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_IO_DEVICE:
      return {EIO};
    default:
      return {};
  }
}

}  // namespace korven::platform
