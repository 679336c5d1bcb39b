// A bulletin file that is replaced only when the run ends well, and then all bulletins of the
// run together or none (commit/bulletin_transaction.h); here the record and the steps of one
// system it is made of. A regular file is written to a temporary beside it (an anonymous one
// where the file system has them) and exchanged with it at the end; what a killed run leaves,
// the next run finds through its journal (commit/commit_journal.h). A character device, a named
// pipe or an open descriptor of the process (/dev/stdout, /dev/fd/N) is written directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/file_identity.h"
#include "platform/out_stream.h"

namespace korven::platform {

enum class BulletinKind {
  kNone,     // not open, or committed
  kFile,     // a regular file, written to a temporary until committed
  kInPlace,  // a writable file in a folder the user may not write: kept in memory until committed
  kDevice,   // a character device, a named pipe or a descriptor of the process, written directly
};

// Room for a path with its terminator (PATH_MAX on Linux).
inline constexpr std::size_t kPathRoom = 4096;

// The most bytes one bulletin can have: the largest chart with every colour number at its widest
// and both 255-character texts come to less than a third of it. A bulletin kept in memory that
// grows past it has failed to be written.
inline constexpr std::size_t kBulletinRoom = 65536;

struct BulletinFile {
  BulletinKind kind = BulletinKind::kNone;
  int fd = -1;  // a file system other than the disk may keep its own number here
  std::array<char, kPathRoom> target_path{};     // the file that is replaced, links followed
  std::array<char, kPathRoom> temporary_path{};  // "" while the temporary has no name
  FileIdentity target;  // the existing target; not known when the bulletin is a new file
  // The existing target's permissions, for its replacement: mode, owner and group on POSIX,
  // attributes on Windows.
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  // The existing target held open until the commit, so that its number stays its own while
  // the run compares files by it (a file system gives a removed file's number to a new file at
  // once: ext4 does). A descriptor of the system's steps; -1 for none.
  int target_fd = -1;
  // Which file the commit put at the target, where the system's place tells it; else the commit
  // looks at the target afterwards, which another run may have replaced by then.
  FileIdentity placed;
  // kInPlace: what the run writes, and the old content to put back when the commit fails. No
  // initializer: they are only read as far as they were written.
  const OutStream* stream = nullptr;
  std::array<char, kBulletinRoom> content;
  std::array<char, kBulletinRoom> previous;
  std::size_t previous_size = 0;
  bool previous_kept = false;  // previous holds the whole old content
};

// The most bulletins one commit takes, on every system; a commit of more fails before any is
// placed.
inline constexpr std::size_t kMaxBulletins = 8;

// Makes file a closed bulletin again without touching its large buffers, which are only read
// as far as they were written.
void reset_bulletin_file(BulletinFile& file);

// Points stream at the bulletin's open file (or its memory).
void attach_bulletin_stream(BulletinFile& file, OutStream& stream);

// Ends writing: a device is closed, an in-place bulletin checked for an overflow. A temporary
// is flushed to the disk by the commit. False when the data did not reach its file.
bool finish_bulletin_file(BulletinFile& file);

// How one step of a commit went.
enum class StepOutcome : unsigned char {
  kDone,
  kFailed,
  kBusy,  // another program has the file open so that it cannot be replaced now; may pass
  kNotOurs,  // restore, remove_target: the target is not the file this commit placed; untouched
};

// What a bulletin's path leads to.
enum class PathLeadsTo : unsigned char {
  kFile,        // an existing regular file, which may be written
  kNewFile,     // nothing yet, in a folder that exists
  kDevice,      // a device, a pipe or a descriptor of the process: opened, to be written directly
  kReadOnly,    // an existing file without write permission
  kUnusable,    // a folder, a missing folder, a path that cannot name a file
  kUnsafeLink,  // a link in a shared folder that is not to be followed
  kOwnFile,     // a descriptor this run opened itself: one of its own files
  kNoReader,    // a named pipe that no program reads: writing to it would wait for one
};

// What a look-up tells of two names: one file, two, or nothing (a name it could not look at).
enum class Sameness : unsigned char { kSame, kDifferent, kUnknown };

// How making a temporary beside the target went.
enum class TemporaryMade : unsigned char { kTemporary, kNoRoom, kFailed };

// Where a commit stands, as its journal records it for the next run (commit/commit_journal.h).
enum class JournalState : std::uint8_t {
  kTemporariesMade = 1,
  kCommitting = 2,  // some targets may hold their new file, some their old one
  kCommitted = 3,   // every target holds its new file; old files may be left beside
};

// The steps of one system that bulletins are made of: commit/bulletin_transaction.cc checks
// each bulletin and orders the steps of the commit, undoing them where it fails. Every step says
// how it went; none may be assumed to have worked.
class BulletinSteps {
 public:
  // Where path leads: target_path (links followed) and, for an existing file, target and its
  // permissions; a device is opened.
  virtual PathLeadsTo resolve(BulletinFile& file, const char* path) = 0;
  // Whether path leads to the bulletin's target: the same file, or the same place for a file
  // that is not there yet. kUnknown where path could not be looked at: then it may.
  virtual Sameness leads_to_target(const BulletinFile& file, const char* path) = 0;
  // Whether two targets are one place by their names, as the file system compares them.
  virtual Sameness same_place(const BulletinFile& file, const BulletinFile& other) = 0;
  // Opens a temporary beside the target (kind kFile); kNoRoom where the folder takes none.
  virtual TemporaryMade make_temporary(BulletinFile& file) = 0;
  // Opens the existing target itself, its old content kept (kind kInPlace; previous_kept
  // false where not all of it could be).
  virtual bool open_in_place(BulletinFile& file) = 0;
  // Gives the temporary the permissions of the file it replaces, or of a new file.
  virtual StepOutcome keep_permissions(BulletinFile& file) = 0;
  // The temporary's data on the disk, and writing to it ended.
  virtual StepOutcome flush(BulletinFile& file) = 0;
  // Which file is at the target now (not known: none, or it cannot be looked at).
  virtual FileIdentity identity_at_target(const BulletinFile& file) = 0;
  // Puts the temporary at the target. Over an old file (also one that has appeared since the
  // bulletin was opened) the old one goes to the temporary's name (temporary_path names it
  // then); where there is none, temporary_path becomes "". On failure the target is as it was.
  // placed tells which file was put there, where the system can tell.
  virtual StepOutcome place(BulletinFile& file) = 0;
  // The old file at temporary_path back at the target in place of the one placed (placed),
  // temporary_path then "". kNotOurs where the target is another file by then; on failure the
  // old file stays at temporary_path. Steps that can make the check and the move one act do.
  virtual StepOutcome restore(BulletinFile& file) = 0;
  // Removes the file at the target, a new one placed (placed); kNotOurs as restore.
  virtual StepOutcome remove_target(BulletinFile& file) = 0;
  // Removes the file at temporary_path (an unplaced temporary, or an old file no more needed);
  // temporary_path becomes "" unless the step is busy.
  virtual StepOutcome remove_temporary(BulletinFile& file) = 0;
  // Writes bytes over the whole of an in-place bulletin's file, in one write where the system
  // takes it, cuts the file after them when it was longer, and flushes it to the disk.
  virtual StepOutcome write_over(BulletinFile& file, std::string_view bytes) = 0;
  // A commit is not interrupted by a signal or console event between these two.
  virtual void hold_interrupts() = 0;
  virtual void release_interrupts() = 0;
  // Waits before a busy step is tried again.
  virtual void pause(std::uint32_t milliseconds) = 0;
  // As discard_bulletin_file, for a bulletin of these steps.
  virtual void discard(BulletinFile& file) = 0;
  // Records where the commit stands (kCommitting, kCommitted) for the next run, should this one
  // be killed, flushed to the disk; kFailed where it may not have reached the disk. Steps with a
  // journal do (commit/commit_journal.h); the others have nothing to record.
  virtual StepOutcome mark(JournalState state) {
    static_cast<void>(state);
    return StepOutcome::kDone;
  }

 protected:
  ~BulletinSteps() = default;
};

// The steps on this system's disk: each system's bulletin_file_<system>.cc defines them, and
// keeps there what state of its own a step needs.
class DiskBulletinSteps final : public BulletinSteps {
 public:
  PathLeadsTo resolve(BulletinFile& file, const char* path) override;
  Sameness leads_to_target(const BulletinFile& file, const char* path) override;
  Sameness same_place(const BulletinFile& file, const BulletinFile& other) override;
  TemporaryMade make_temporary(BulletinFile& file) override;
  bool open_in_place(BulletinFile& file) override;
  StepOutcome keep_permissions(BulletinFile& file) override;
  StepOutcome flush(BulletinFile& file) override;
  FileIdentity identity_at_target(const BulletinFile& file) override;
  StepOutcome place(BulletinFile& file) override;
  StepOutcome restore(BulletinFile& file) override;
  StepOutcome remove_target(BulletinFile& file) override;
  StepOutcome remove_temporary(BulletinFile& file) override;
  StepOutcome write_over(BulletinFile& file, std::string_view bytes) override;
  void hold_interrupts() override;
  void release_interrupts() override;
  void pause(std::uint32_t milliseconds) override;
  void discard(BulletinFile& file) override;
};

BulletinSteps& disk_bulletin_steps();

// Closes the file and removes its temporary; the target stays as it was.
void discard_bulletin_file(BulletinFile& file);

// Removes a named temporary from a signal handler (async-signal-safe).
void remove_temporary_in_signal_handler(const BulletinFile& file);

}  // namespace korven::platform
