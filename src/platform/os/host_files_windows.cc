/*
 * Lists folders and sorts paths into kinds through the wide-character calls: system_path prepares
 * the paths going in, and names come out in the ANSI code page.
 */
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "platform/host_files.h"
#include "platform/os/windows_path.h"

namespace korven::platform {

bool list_folder(const char* folder, FolderEntryVisitor visit, void* context) {
  wchar_t pattern[kWidePathRoom];
  if (!system_path(folder, pattern)) return false;
  const std::size_t length = std::wcslen(pattern);
  // Three more units are the most the pattern needs: "\", "*" and the closing null.
  if (length + 3 > kWidePathRoom) return false;
  std::wcscpy(pattern + length, pattern[length - 1] == L'\\' ? L"*" : L"\\*");
  WIN32_FIND_DATAW entry{};
  const HANDLE listing = FindFirstFileW(pattern, &entry);
  // An empty drive root has no "." entry to find, so this error means an empty folder, not a
  // failure.
  if (listing == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    // Names in the code page the paths are written in; a name it cannot spell exactly is left
    // out, as no path of the settings could name it.
    char name[MAX_PATH * 4];
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, entry.cFileName, -1, name,
                                         sizeof name, nullptr, &lossy);
    // The length of -1 makes size count the closing null: 0 is a failed conversion, 1 an empty
    // name.
    if (size <= 1 || lossy) continue;
    const std::string_view text(name, static_cast<std::size_t>(size - 1));
    if (text != "." && text != "..") visit(context, text);
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
  return true;
}

const char* const kNullDevicePath = "NUL";

HostFileKind host_file_kind(const char* path, std::uint64_t& size) {
  wchar_t wide[kWidePathRoom];
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!system_path(path, wide) || !GetFileAttributesExW(wide, GetFileExInfoStandard, &data)) {
    return HostFileKind::kMissing;
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return HostFileKind::kFolder;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return HostFileKind::kOther;
  // The high half is widened before the shift, which a 32-bit value could not hold: high 1 and low
  // 5 give 4294967301.
  size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return HostFileKind::kRegular;
}

}  // namespace korven::platform
