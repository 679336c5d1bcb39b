// The commit journal's files on Windows: korven-journal-XXXXXXXX, hidden, in the folder of the
// run's first bulletin with a temporary, kept open without sharing for the run's life: a journal
// that can be opened is a dead run's. The temporaries beside a target are NAME.korven-XXXXXXXX
// and their backups that name with "-old" (bulletin_target_windows.h).
//
// The paths kept in the journal are the system's \\?\ paths in UTF-8, as in BulletinFile.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <aclapi.h>

#include <array>
#include <atomic>
#include <cstring>
#include <cwchar>

#include "platform/journal_file.h"
#include "platform/os/bulletin_target_windows.h"
#include "platform/os/windows_handle.h"
#include "platform/os/windows_path.h"

namespace korven::platform {

namespace {

constexpr std::wstring_view kJournalPrefix = L"korven-journal-";
constexpr std::size_t kJournalTagLength = 8;

// The journal's handle for the console control handler, which runs on a thread of its own and
// can reach nothing it is given: at namespace scope.
std::atomic<HANDLE> handler_handle{INVALID_HANDLE_VALUE};

bool is_hex_tag(const wchar_t* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const wchar_t c = text[i];
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  }
  return text[length] == L'\0' || text[length] == L'-';
}

// Gives the file at handle over to deletion when its last handle closes.
bool delete_on_close(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// Whether the owner of the file at handle is this process's user (or the owner it gives the
// files it makes, such as the administrators' group).
bool owned_by_this_user(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool ours = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    alignas(8) std::array<unsigned char, 512> information{};
    DWORD size = 0;
    if (GetTokenInformation(token, TokenUser, information.data(),
                            static_cast<DWORD>(information.size()), &size)) {
      ours = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid) != 0;
    }
    if (!ours && GetTokenInformation(token, TokenOwner, information.data(),
                                     static_cast<DWORD>(information.size()), &size)) {
      ours = EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(information.data())->Owner) != 0;
    }
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return ours;
}

// The folder part of a system path, without its last "\".
bool folder_of(const wchar_t* path, std::span<wchar_t> out) {
  const wchar_t* name = name_part(path);
  if (name == path) return false;
  const std::size_t length = static_cast<std::size_t>(name - path) - 1;
  if (length + 1 > out.size()) return false;
  std::wmemcpy(out.data(), path, length);
  out[length] = L'\0';
  return true;
}

bool joined(const wchar_t* folder, const wchar_t* name, std::span<wchar_t> out) {
  const std::size_t folder_length = std::wcslen(folder);
  const std::size_t name_length = std::wcslen(name);
  if (folder_length + 1 + name_length + 1 > out.size()) return false;
  std::wmemcpy(out.data(), folder, folder_length);
  out[folder_length] = L'\\';
  std::wmemcpy(out.data() + folder_length + 1, name, name_length + 1);
  return true;
}

bool read_whole(HANDLE handle, std::span<unsigned char> buffer, std::size_t& got) {
  got = 0;
  for (;;) {
    DWORD part = 0;
    const DWORD room = static_cast<DWORD>(buffer.size() - got);
    if (!ReadFile(handle, buffer.data() + got, room, &part, nullptr)) return false;
    if (part == 0) return true;
    got += part;
    if (got == buffer.size()) return false;  // longer than any journal
  }
}

}  // namespace

namespace journal_system {

bool create(CommitJournal& journal, const char* folder) {
  wchar_t wide_folder[kWidePathRoom];
  if (!utf8_to_wide(folder, wide_folder)) return false;
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned tag = static_cast<unsigned>(GetCurrentProcessId()) * 2654435761u ^
                         static_cast<unsigned>(GetTickCount64()) ^ counter.fetch_add(1) << 24;
    wchar_t name[64];
    swprintf(name, 64, L"%ls%08x", kJournalPrefix.data(), tag);
    wchar_t path[kWidePathRoom];
    if (!joined(wide_folder, name, path)) return false;
    // Not shared at all: that is the lock. DELETE, so that the run can remove it through it.
    const HANDLE handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor < 0 || !wide_to_utf8(path, journal.path)) {
      delete_on_close(handle);
      if (descriptor >= 0) {
        _close(descriptor);
      } else {
        CloseHandle(handle);
      }
      return false;
    }
    journal.handle = descriptor;
    handler_handle.store(handle);
    return true;
  }
  return false;
}

bool write(CommitJournal& journal, std::span<const unsigned char> bytes, bool flush) {
  const HANDLE handle = handle_of(journal.handle);
  DWORD written = 0;
  return SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) &&
         WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size() && SetEndOfFile(handle) && (!flush || FlushFileBuffers(handle));
}

void remove(CommitJournal& journal) {
  const HANDLE handle = handler_handle.exchange(INVALID_HANDLE_VALUE);
  if (handle != INVALID_HANDLE_VALUE) delete_on_close(handle);
  _close(journal.handle);
}

FileIdentity identity_at(const char* path) {
  wchar_t wide[kWidePathRoom];
  return utf8_to_wide(path, wide) ? identity_of_wide_path(wide) : FileIdentity{};
}

void for_each_dead_journal(const char* bulletin_path, FoundJournal found, void* context,
                           std::span<unsigned char> buffer) {
  wchar_t full[kWidePathRoom];
  wchar_t target[kWidePathRoom];
  wchar_t folder[kWidePathRoom];
  wchar_t pattern[kWidePathRoom];
  if (!system_path(bulletin_path, full) || starts_with(full, L"\\\\.\\")) return;
  place_of(full, target);
  if (!folder_of(target, folder) || !joined(folder, L"korven-journal-*", pattern)) return;
  WIN32_FIND_DATAW entry{};
  const HANDLE listing = FindFirstFileW(pattern, &entry);
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    const wchar_t* name = entry.cFileName;
    if (std::wcsncmp(name, kJournalPrefix.data(), kJournalPrefix.size()) != 0 ||
        std::wcslen(name) != kJournalPrefix.size() + kJournalTagLength ||
        !is_hex_tag(name + kJournalPrefix.size(), kJournalTagLength) ||
        (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    wchar_t path[kWidePathRoom];
    if (!joined(folder, name, path)) continue;
    // A live run has it open without sharing: then this open fails.
    const HANDLE journal =
        CreateFileW(path, GENERIC_READ | DELETE | READ_CONTROL, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (journal == INVALID_HANDLE_VALUE) continue;
    std::size_t got = 0;
    if (GetFileType(journal) == FILE_TYPE_DISK && owned_by_this_user(journal) &&
        read_whole(journal, buffer, got) && found(context, buffer.first(got))) {
      delete_on_close(journal);
    }
    CloseHandle(journal);
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
}

void for_each_temporary_beside(const char* target, BesideFile beside, void* context) {
  wchar_t wide[kWidePathRoom];
  wchar_t folder[kWidePathRoom];
  wchar_t pattern[kWidePathRoom];
  if (!utf8_to_wide(target, wide) || !folder_of(wide, folder)) return;
  const std::size_t prefix = temporaries_prefix(wide);
  const wchar_t* name = name_part(wide);
  const std::size_t kept = prefix - static_cast<std::size_t>(name - wide);
  if (prefix + kTemporaryMark.size() + 2 > kWidePathRoom) return;
  std::wmemcpy(pattern, wide, prefix);
  std::wmemcpy(pattern + prefix, kTemporaryMark.data(), kTemporaryMark.size());
  pattern[prefix + kTemporaryMark.size()] = L'*';
  pattern[prefix + kTemporaryMark.size() + 1] = L'\0';
  WIN32_FIND_DATAW entry{};
  const HANDLE listing = FindFirstFileW(pattern, &entry);
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    const wchar_t* found = entry.cFileName;
    const std::size_t stem = kept + kTemporaryMark.size();
    const std::size_t length = std::wcslen(found);
    const bool named = length >= stem + kTemporaryTagLength &&
                       _wcsnicmp(found, name, kept) == 0 &&
                       std::wcsncmp(found + kept, kTemporaryMark.data(), kTemporaryMark.size()) ==
                           0 &&
                       is_hex_tag(found + stem, kTemporaryTagLength) &&
                       (length == stem + kTemporaryTagLength ||
                        std::wcscmp(found + stem + kTemporaryTagLength, kBackupSuffix.data()) == 0);
    if (!named ||
        (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    wchar_t path[kWidePathRoom];
    std::array<char, kPathRoom> utf8{};
    if (!joined(folder, found, path) || !wide_to_utf8(path, utf8)) continue;
    beside(context, utf8.data(), identity_of_wide_path(path));
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
}

bool move_over(const char* from, const char* to) {
  wchar_t wide_from[kWidePathRoom];
  wchar_t wide_to[kWidePathRoom];
  return utf8_to_wide(from, wide_from) && utf8_to_wide(to, wide_to) &&
         MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool remove_file(const char* path) {
  wchar_t wide[kWidePathRoom];
  return utf8_to_wide(path, wide) && DeleteFileW(wide) != 0;
}

}  // namespace journal_system

// The console control handler's thread: the file goes when the process ends.
void remove_journal_in_signal_handler() {
  const HANDLE handle = handler_handle.exchange(INVALID_HANDLE_VALUE);
  if (handle != INVALID_HANDLE_VALUE) delete_on_close(handle);
}

}  // namespace korven::platform
