/*
 * Tells where a path leads on Windows and whether two paths lead to one file, even while another
 * run is replacing that file. Paths are brought to the system's own spelling through an open
 * handle, the folder's when the file is not there yet, and then compared without regard to case.
 * open_existing bridges the moment in a replacement when the name is missing, taking a temporary
 * beside it as the sign to wait. That works because temporaries are named and searched for with
 * the same temporaries_prefix.
 */
#include "platform/os/bulletin_target_windows.h"

#include <cstring>
#include <cwchar>
#include <string_view>

#include "platform/os/windows_handle.h"
#include "platform/os/windows_path.h"

namespace korven::platform {

namespace {

// Whether a file of korven's is beside full (NAME.korven-...): another run replacing it.
bool being_replaced(const wchar_t* full) {
  wchar_t pattern[kWidePathRoom];
  const std::size_t length = temporaries_prefix(full);
  if (length + kTemporaryMark.size() + 2 > kWidePathRoom) return false;
  std::wmemcpy(pattern, full, length);
  std::wmemcpy(pattern + length, kTemporaryMark.data(), kTemporaryMark.size());
  pattern[length + kTemporaryMark.size()] = L'*';
  pattern[length + kTemporaryMark.size() + 1] = L'\0';
  // What was found does not matter, only that something was.
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

}  // namespace

const wchar_t* name_part(const wchar_t* path) {
  const wchar_t* slash = std::wcsrchr(path, L'\\');
  return slash == nullptr ? path : slash + 1;
}

// How much of full, in wchar_t units, a temporary's name begins with: the folder and as much of
// the name as leaves room for mark, tag and backup suffix. The room is counted in UTF-8 bytes,
// which are never fewer than the UTF-16 units, so the result keeps to a limit counted either way.
std::size_t temporaries_prefix(const wchar_t* full) {
  constexpr std::size_t kNameLimit = 255;
  constexpr std::size_t kRoom =
      kNameLimit - kTemporaryMark.size() - kTemporaryTagLength - kBackupSuffix.size();
  const wchar_t* name = name_part(full);
  std::size_t units = 0;
  std::size_t bytes = 0;
  while (name[units] != L'\0') {
    const wchar_t unit = name[units];
    // A surrogate pair is taken or left whole. Looking one unit ahead stays inside the text, as
    // the current unit is not the terminator.
    const bool pair = unit >= 0xD800 && unit <= 0xDBFF && name[units + 1] >= 0xDC00 &&
                      name[units + 1] <= 0xDFFF;
    const std::size_t more = pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    if (bytes + more > kRoom) break;
    bytes += more;
    units += pair ? 2 : 1;
  }
  return static_cast<std::size_t>(name - full) + units;
}

bool same_system_path(const wchar_t* a, const wchar_t* b) {
  return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// Goes by the resolved names alone, so it also serves for files that do not exist yet. A path that
// cannot be converted counts as different.
Sameness DiskBulletinSteps::same_place(const BulletinFile& file, const BulletinFile& other) {
  wchar_t mine[kWidePathRoom];
  wchar_t theirs[kWidePathRoom];
  const bool same = utf8_to_wide(file.target_path.data(), mine) &&
                    utf8_to_wide(other.target_path.data(), theirs) &&
                    same_system_path(mine, theirs);
  return same ? Sameness::kSame : Sameness::kDifferent;
}

bool final_path_of(HANDLE handle, std::span<wchar_t> out) {
  const DWORD length = GetFinalPathNameByHandleW(handle, out.data(), static_cast<DWORD>(out.size()),
                                                 FILE_NAME_NORMALIZED);
  // When out is too small the call returns the size it needs, not zero, so the length must be
  // checked against the room as well.
  return length > 0 && length < out.size();
}

// Starts with full as the answer and improves on it where it can, so a failed look-up still leaves
// a usable path. For a new file "new.txt" in a folder that is a link to D:\Real, the result is
// \\?\D:\Real\new.txt.
void place_of(const wchar_t* full, std::span<wchar_t> out) {
  std::wcsncpy(out.data(), full, out.size() - 1);
  out[out.size() - 1] = L'\0';
  // No access rights are asked for, as only the name is wanted; the backup flag is what lets a
  // folder be opened.
  const HANDLE existing = CreateFileW(full, 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    wchar_t final_path[kWidePathRoom];
    if (final_path_of(existing, final_path)) std::wcsncpy(out.data(), final_path, out.size() - 1);
    CloseHandle(existing);
    return;
  }
  const wchar_t* name = name_part(full);
  if (name == full) return;
  wchar_t folder[kWidePathRoom];
  const std::size_t folder_length = static_cast<std::size_t>(name - full) - 1;
  std::wmemcpy(folder, full, folder_length);
  folder[folder_length] = L'\0';
  const HANDLE parent = CreateFileW(folder, 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (parent == INVALID_HANDLE_VALUE) return;
  wchar_t final_path[kWidePathRoom];
  if (final_path_of(parent, final_path)) {
    const std::size_t length = std::wcslen(final_path);
    const std::size_t name_length = std::wcslen(name);
    if (length + 1 + name_length + 1 <= out.size()) {
      std::wmemcpy(out.data(), final_path, length);
      out[length] = L'\\';
      std::wmemcpy(out.data() + length + 1, name, name_length + 1);
    }
  }
  CloseHandle(parent);
}

Sameness DiskBulletinSteps::leads_to_target(const BulletinFile& file, const char* path) {
  if (same_file(file.target, identity_of_path(path))) return Sameness::kSame;
  wchar_t full[kWidePathRoom];
  wchar_t target[kWidePathRoom];
  if (!system_path(path, full) || starts_with(full, L"\\\\.\\") ||
      !utf8_to_wide(file.target_path.data(), target)) {
    return Sameness::kDifferent;
  }
  // resolve made target_path from a final path or with place_of, so path must go the same way
  // before the two are compared.
  wchar_t place[kWidePathRoom];
  place_of(full, place);
  return same_system_path(place, target) ? Sameness::kSame : Sameness::kDifferent;
}

// The caller closes the handle. At most 51 tries with 50 waits of 20 ms, about a second. A file
// that is simply missing costs two tries and no wait: the first sets none_beside, the second
// returns.
HANDLE open_existing(const wchar_t* full) {
  bool none_beside = false;
  for (int attempt = 0;; ++attempt) {
    const HANDLE handle = CreateFileW(full, FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const DWORD error = GetLastError();
    // A file being moved by another run may also be one whose deletion is pending.
    if (handle != INVALID_HANDLE_VALUE ||
        (error != ERROR_FILE_NOT_FOUND && error != ERROR_ACCESS_DENIED)) {
      return handle;
    }
    // The other run may have ended its replacement and removed its files between the look at
    // the name and the look beside it: missing only when it still is once nothing was beside.
    const bool replaced = being_replaced(full);
    if (attempt == 50 || (!replaced && none_beside)) {
      // The search in being_replaced may have changed the last error, and callers decide by it
      // whether the file is new.
      SetLastError(error);
      return handle;
    }
    none_beside = !replaced;
    if (replaced) Sleep(20);
  }
}

}  // namespace korven::platform
