// Bulletins on Windows. A regular file is written to a new file beside it (CREATE_NEW, so never
// someone else's) and put in place at the end: ReplaceFileW over an existing bulletin, which
// keeps the old file's attributes, security and creation time and leaves the old file under a
// backup name, which the commit (bulletin_transaction.cc) takes as the temporary's; MoveFileExW
// for a new one. A file another program holds open so that it cannot be replaced (a caller
// reading the bulletin) makes a step busy, and the commit tries it again for a while. An
// existing bulletin in a folder that takes no new file (its access list lets the user write the
// file but not add one beside it) is kept in memory and written over the file at the end, its
// old content kept to be written back should the commit fail. A device (NUL, CON,
// COM1, a named pipe) is written directly.
//
// The paths kept in BulletinFile are the system's \\?\ paths in UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <cstring>
#include <cwchar>

#include "platform/bulletin_file.h"
#include "platform/os/bulletin_target_windows.h"
#include "platform/file_descriptor.h"
#include "platform/os/windows_error.h"
#include "platform/os/windows_handle.h"
#include "platform/os/windows_path.h"

namespace korven::platform {

namespace {

// The console control handler runs beside the run. It must not remove temporaries while they
// are being put in place, and nothing may be put in place once it has started: a commit either
// completes before the handler's clean-up or does not begin.
enum : int { kIdle = 0, kCommitting = 1, kStopped = 2 };
std::atomic<int> commit_state{kIdle};

void stop_commits() {
  for (;;) {
    int expected = kIdle;
    if (commit_state.compare_exchange_strong(expected, kStopped) || expected == kStopped) return;
    Sleep(1);
  }
}

bool exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool wide_of(const char* utf8, std::span<wchar_t> out) { return utf8_to_wide(utf8, out); }

bool backup_of(const wchar_t* temporary, std::span<wchar_t> out) {
  const std::size_t length = std::wcslen(temporary);
  if (length + kBackupSuffix.size() + 1 > out.size()) return false;
  std::wmemcpy(out.data(), temporary, length);
  std::wmemcpy(out.data() + length, kBackupSuffix.data(), kBackupSuffix.size());
  out[length + kBackupSuffix.size()] = L'\0';
  return true;
}

// Gives handle to the C runtime as the bulletin's descriptor, opened for `access`; when it
// takes none, the handle is closed.
bool adopt_handle(BulletinFile& file, HANDLE handle, int access, BulletinKind kind) {
  file.fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), access | _O_BINARY);
  if (file.fd < 0) {
    CloseHandle(handle);
    return false;
  }
  file.kind = kind;
  return true;
}

bool open_device(BulletinFile& file, const wchar_t* path) {
  // "\\.\CON" is not the console's screen on every Windows; "CONOUT$" is.
  const wchar_t* name = _wcsicmp(path, L"\\\\.\\CON") == 0 ? L"CONOUT$" : path;
  const HANDLE handle = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
    CloseHandle(handle);
    return false;
  }
  return adopt_handle(file, handle, _O_WRONLY, BulletinKind::kDevice);
}

// Creates the temporary beside target, named after it; the handle, or INVALID_HANDLE_VALUE.
HANDLE create_temporary(const wchar_t* target, DWORD attributes, std::span<wchar_t> temporary) {
  const std::size_t length = temporaries_prefix(target);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned tag = static_cast<unsigned>(GetCurrentProcessId()) * 2654435761u ^
                         static_cast<unsigned>(GetTickCount64()) ^ counter.fetch_add(1) << 20;
    wchar_t suffix[32];
    const int suffix_length = swprintf(suffix, 32, L"%ls%0*x", kTemporaryMark.data(),
                                       static_cast<int>(kTemporaryTagLength), tag);
    if (suffix_length <= 0 ||
        length + static_cast<std::size_t>(suffix_length) + kBackupSuffix.size() + 1 >
            temporary.size()) {
      return INVALID_HANDLE_VALUE;
    }
    std::wmemcpy(temporary.data(), target, length);
    std::wmemcpy(temporary.data() + length, suffix, static_cast<std::size_t>(suffix_length) + 1);
    // Shared for deleting: the interrupt handler removes it while the run still has it open.
    const HANDLE handle = CreateFileW(temporary.data(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      attributes, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return handle;
  }
  return INVALID_HANDLE_VALUE;
}

// The target itself, for a folder that takes no new file: its old content is kept in memory so
// that a failed commit can put it back.
bool open_target_in_place(BulletinFile& file, const wchar_t* target) {
  // Others may go on reading it (a board showing the bulletin), not writing it.
  const HANDLE handle = CreateFileW(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE ||
      !adopt_handle(file, handle, _O_RDWR, BulletinKind::kInPlace)) {
    return false;
  }
  const std::span<char> previous(file.previous);
  std::size_t got = 0;
  std::optional<std::size_t> part = 0;
  while (got < previous.size() &&
         (part = read_from_descriptor(file.fd, previous.subspan(got))).value_or(0) > 0) {
    got += *part;
  }
  LARGE_INTEGER size{};
  file.previous_size = got;
  file.previous_kept = part && GetFileSizeEx(handle, &size) && size.QuadPart >= 0 &&
                       static_cast<std::uint64_t>(size.QuadPart) == got;
  return true;
}

// Another program has the file open without sharing its deletion, it is being deleted, or
// another run is replacing it (ReplaceFileW moves the old file aside before it moves the new one
// in, and the name is missing between the two).
bool is_busy(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:  // a file whose deletion is pending
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      return true;
    default:
      return false;
  }
}

StepOutcome outcome_of(bool done) {
  if (done) return StepOutcome::kDone;
  return is_busy(GetLastError()) ? StepOutcome::kBusy : StepOutcome::kFailed;
}

struct Paths {
  wchar_t target[kWidePathRoom];
  wchar_t temporary[kWidePathRoom];
  bool known = false;
};

Paths paths_of(const BulletinFile& file) {
  Paths paths;
  paths.known = wide_of(file.target_path.data(), paths.target) &&
                wide_of(file.temporary_path.data(), paths.temporary);
  return paths;
}

void remove_temporary(const BulletinFile& file) {
  wchar_t temporary[kWidePathRoom];
  if (wide_of(file.temporary_path.data(), temporary)) DeleteFileW(temporary);
}

// Holds the file at path open (file.target_fd) without keeping anyone from reading, writing,
// renaming or deleting it: while a handle is open on it, no new file gets its number. Another
// run may be replacing it this instant, and its name missing (open_existing waits for that).
void hold(BulletinFile& file, const wchar_t* path) {
  const HANDLE handle = open_existing(path);
  if (handle == INVALID_HANDLE_VALUE) return;
  file.target_fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
  if (file.target_fd < 0) CloseHandle(handle);
}

void let_go(BulletinFile& file) {
  if (file.target_fd >= 0) _close(file.target_fd);
  file.target_fd = -1;
}

}  // namespace

// Puts the finished temporary in place: moved to a target that was not there when the run
// began, or exchanged with the old file, which keeps a backup name.
StepOutcome DiskBulletinSteps::place(BulletinFile& file) {
  Paths paths = paths_of(file);
  wchar_t backup[kWidePathRoom];
  if (!paths.known || !backup_of(paths.temporary, backup)) return StepOutcome::kFailed;
  // Which file is put there, known before it moves: a look at the target afterwards may find
  // another run's file already (or none, while that run's ReplaceFileW is between its moves).
  const FileIdentity placing = identity_of_wide_path(paths.temporary);
  if (!file.target.known) {
    // Not moved over a file that appeared since the run began (another run's): that one is
    // replaced as an old file, and kept at the backup name until the commit is done.
    if (MoveFileExW(paths.temporary, paths.target, MOVEFILE_WRITE_THROUGH)) {
      file.placed = placing;
      file.temporary_path[0] = '\0';
      return StepOutcome::kDone;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return outcome_of(false);
  }
  if (ReplaceFileW(paths.target, paths.temporary, backup, REPLACEFILE_IGNORE_MERGE_ERRORS,
                   nullptr, nullptr)) {
    file.placed = placing;
    return outcome_of(wide_to_utf8(backup, file.temporary_path));
  }
  const DWORD error = GetLastError();
  // ReplaceFileW may fail after moving the old file to the backup name. The old file is only
  // let go when a file is at the target again (put back, or another run's).
  if (exists(backup) && (exists(paths.target) ||
                         MoveFileExW(backup, paths.target, MOVEFILE_WRITE_THROUGH) != 0)) {
    DeleteFileW(backup);
  }
  return is_busy(error) ? StepOutcome::kBusy : StepOutcome::kFailed;
}

// Where path leads: the file itself, symbolic links followed, for one that is there; for a new
// file its folder's own name, so that each spelling of the folder is one. A device is opened.
PathLeadsTo DiskBulletinSteps::resolve(BulletinFile& file, const char* path) {
  wchar_t full[kWidePathRoom];
  if (!system_path(path, full)) return PathLeadsTo::kUnusable;
  if (starts_with(full, L"\\\\.\\")) {
    return open_device(file, full) ? PathLeadsTo::kDevice : PathLeadsTo::kUnusable;
  }
  // "NAME:stream" is a stream of the file NAME, which cannot be replaced on its own.
  if (std::wcschr(name_part(full), L':') != nullptr) return PathLeadsTo::kUnusable;
  wchar_t target[kWidePathRoom];
  const HANDLE existing = open_existing(full);
  BY_HANDLE_FILE_INFORMATION information{};
  if (existing == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return PathLeadsTo::kUnusable;
    place_of(full, target);
  } else {
    const DWORD type = GetFileType(existing);
    const bool known = type == FILE_TYPE_DISK && GetFileInformationByHandle(existing, &information);
    const bool named = known && final_path_of(existing, target);
    file.target = identity_of_handle(existing);
    CloseHandle(existing);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
      return open_device(file, full) ? PathLeadsTo::kDevice : PathLeadsTo::kUnusable;
    }
    if (!known || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return PathLeadsTo::kUnusable;
    }
    if (!named) std::wcscpy(target, full);
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return PathLeadsTo::kReadOnly;
    }
    // The replacement starts out like the file it replaces; ReplaceFileW merges the rest.
    file.mode = information.dwFileAttributes &
                (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                 FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  }
  if (*name_part(target) == L'\0' || !wide_to_utf8(target, file.target_path)) {
    return PathLeadsTo::kUnusable;
  }
  return file.target.known ? PathLeadsTo::kFile : PathLeadsTo::kNewFile;
}

TemporaryMade DiskBulletinSteps::make_temporary(BulletinFile& file) {
  wchar_t target[kWidePathRoom];
  if (!wide_of(file.target_path.data(), target)) return TemporaryMade::kFailed;
  const DWORD attributes = file.mode != 0 ? file.mode : FILE_ATTRIBUTE_NORMAL;
  wchar_t temporary[kWidePathRoom];
  const HANDLE handle = create_temporary(target, attributes, temporary);
  if (handle == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_ACCESS_DENIED ? TemporaryMade::kNoRoom : TemporaryMade::kFailed;
  }
  if (!wide_to_utf8(temporary, file.temporary_path)) {
    CloseHandle(handle);
    DeleteFileW(temporary);
    return TemporaryMade::kFailed;
  }
  if (!adopt_handle(file, handle, _O_WRONLY, BulletinKind::kFile)) {
    DeleteFileW(temporary);
    return TemporaryMade::kFailed;
  }
  // Held until the commit: were it replaced and deleted by another run meanwhile, its number
  // could be given to a file at the name of a later bulletin of this run, which would then be
  // refused as this one's twin. What is held is what the target is from now on.
  if (file.target.known) {
    hold(file, target);
    if (file.target_fd >= 0) file.target = identity_of_handle(handle_of(file.target_fd));
  }
  return TemporaryMade::kTemporary;
}

bool DiskBulletinSteps::open_in_place(BulletinFile& file) {
  wchar_t target[kWidePathRoom];
  return wide_of(file.target_path.data(), target) && open_target_in_place(file, target);
}

// ReplaceFileW keeps the old file's security and attributes.
StepOutcome DiskBulletinSteps::keep_permissions(BulletinFile&) { return StepOutcome::kDone; }

StepOutcome DiskBulletinSteps::flush(BulletinFile& file) {
  const bool flushed = FlushFileBuffers(handle_of(file.fd)) != 0;
  const bool closed = _close(file.fd) == 0;
  file.fd = -1;
  // The target is compared no more. Held, it could not be replaced by a move over it.
  let_go(file);
  return flushed && closed ? StepOutcome::kDone : StepOutcome::kFailed;
}

// The target's path is kept in UTF-8, whatever the code page of the path it was resolved from.
// While another run's ReplaceFileW is between its two moves, the file that comes is waited for.
FileIdentity DiskBulletinSteps::identity_at_target(const BulletinFile& file) {
  wchar_t target[kWidePathRoom];
  if (!wide_of(file.target_path.data(), target)) return FileIdentity{};
  const HANDLE handle = open_existing(target);
  const FileIdentity identity = identity_of_handle(handle);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return identity;
}

// Another run's file at the target stays: the check comes right before the move (Windows has
// no exchange of two names to make them one act).
StepOutcome DiskBulletinSteps::restore(BulletinFile& file) {
  const Paths paths = paths_of(file);
  if (!paths.known) return StepOutcome::kFailed;
  const FileIdentity found = identity_at_target(file);
  if (!found.known) return StepOutcome::kFailed;
  if (!same_file(found, file.placed)) return StepOutcome::kNotOurs;
  if (!MoveFileExW(paths.temporary, paths.target,
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return outcome_of(false);
  }
  file.temporary_path[0] = '\0';
  return StepOutcome::kDone;
}

StepOutcome DiskBulletinSteps::remove_target(BulletinFile& file) {
  const Paths paths = paths_of(file);
  if (!paths.known) return StepOutcome::kFailed;
  const FileIdentity found = identity_at_target(file);
  if (!found.known) return StepOutcome::kFailed;
  if (!same_file(found, file.placed)) return StepOutcome::kNotOurs;
  return outcome_of(DeleteFileW(paths.target) != 0);
}

StepOutcome DiskBulletinSteps::remove_temporary(BulletinFile& file) {
  const Paths paths = paths_of(file);
  const StepOutcome outcome =
      paths.known ? outcome_of(DeleteFileW(paths.temporary) != 0) : StepOutcome::kFailed;
  if (outcome != StepOutcome::kBusy) file.temporary_path[0] = '\0';
  return outcome;
}

// Writes bytes over the whole of the open file and ends the file after them.
StepOutcome DiskBulletinSteps::write_over(BulletinFile& file, std::string_view bytes) {
  const HANDLE handle = handle_of(file.fd);
  if (handle == INVALID_HANDLE_VALUE) return StepOutcome::kFailed;
  return outcome_of(SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) &&
                    write_to_descriptor(file.fd, bytes) && SetEndOfFile(handle) &&
                    FlushFileBuffers(handle));
}

// Once the console control handler has begun, nothing more is put in place.
void DiskBulletinSteps::hold_interrupts() {
  int expected = kIdle;
  if (!commit_state.compare_exchange_strong(expected, kCommitting)) Sleep(INFINITE);
}

void DiskBulletinSteps::release_interrupts() { commit_state.store(kIdle); }

void DiskBulletinSteps::pause(std::uint32_t milliseconds) { Sleep(milliseconds); }

void discard_bulletin_file(BulletinFile& file) {
  if (file.fd >= 0) _close(file.fd);
  file.fd = -1;
  let_go(file);
  if (file.kind == BulletinKind::kFile) remove_temporary(file);
  file.kind = BulletinKind::kNone;
}

void remove_temporary_in_signal_handler(const BulletinFile& file) {
  stop_commits();
  if (file.kind == BulletinKind::kFile) remove_temporary(file);
}

}  // namespace korven::platform
