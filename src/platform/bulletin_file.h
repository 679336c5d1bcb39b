// A bulletin file that is replaced only when the run ends well. A regular file is written as a
// new temporary file beside it and renamed over it at the end, so a failed run leaves the old
// bulletin byte for byte as it was and a caller never reads half a bulletin. A character device
// or a named pipe is written directly.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "platform/file_identity.h"
#include "platform/out_stream.h"

namespace korven::platform {

enum class BulletinKind {
  kNone,     // not open
  kFile,     // a regular file, written to `temporary_path` until committed
  kDevice,   // a character device or a named pipe, written directly
};

// Room for a path with its terminator (PATH_MAX on Linux).
inline constexpr std::size_t kPathRoom = 4096;

struct BulletinFile {
  BulletinKind kind = BulletinKind::kNone;
  int fd = -1;  // a file system other than the disk may keep its own number here
  std::array<char, kPathRoom> target_path{};      // the file that is replaced, links followed
  std::array<char, kPathRoom + 32> temporary_path{};
  FileIdentity target;                           // the existing target (unknown when new)
};

// Why a bulletin cannot be opened.
enum class BulletinRefusal {
  kCannotCreate,   // missing folder, no permission, a directory, an unusable path
  kReadOnly,       // an existing file without any write permission bit
  kHeld,           // the file is already held by this run (the callers log, another bulletin)
};

// Opens the bulletin at path: a temporary file beside its target, or the device. `held` are
// files this run holds (the callers log); `earlier` are the bulletins opened before this one.
// False, with the reason in `refusal`, when it cannot be opened.
bool create_bulletin_file(BulletinFile& file, const char* path, std::span<const FileIdentity> held,
                          std::span<const BulletinFile* const> earlier, BulletinRefusal& refusal);

// Points stream at the bulletin's open file.
void attach_bulletin_stream(BulletinFile& file, OutStream& stream);

// Closes the file; a regular file's temporary is kept for commit_bulletin_file. False when
// closing reports an error (data that did not reach the disk).
bool finish_bulletin_file(BulletinFile& file);

// Renames the finished temporary over the target. False when the rename fails.
bool commit_bulletin_file(BulletinFile& file);

// Commits every one of files, also after a failure; false when any fails, with the index of
// the first in first_failed.
bool commit_bulletin_files(std::span<BulletinFile* const> files, std::size_t& first_failed);

// Closes the file and removes its temporary; the target stays as it was.
void discard_bulletin_file(BulletinFile& file);

// Removes a temporary from a signal handler (async-signal-safe).
void remove_temporary_in_signal_handler(const BulletinFile& file);

}  // namespace korven::platform
