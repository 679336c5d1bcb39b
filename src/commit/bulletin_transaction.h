// The all-or-nothing transaction over a system's bulletin steps (platform/bulletin_file.h):
// the checks that make a path a bulletin, and the commit that puts every bulletin of a run in
// place or none. It asks the operating system nothing itself: every step is the steps'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/bulletin_file.h"
#include "platform/file_identity.h"

namespace korven::commit {

// Why a bulletin cannot be opened.
enum class BulletinRefusal {
  kCannotCreate,  // missing folder, no permission, a directory, an unusable path
  kReadOnly,      // an existing file without any write permission bit
  kOwnFile,       // a file of this run: the callers log, the settings or colour file, a
                  // bulletin; or a file that could not be told apart from one of them
  kUnsafeLink,    // a symbolic link in a sticky world-writable folder that neither this
                  // process's user nor the folder's owner owns
  kNoReader,      // a named pipe that no program has open for reading
};

// Files a bulletin must never be: the open files of the run by identity (any link or hard link
// to them), and paths by the file they lead to, whether it exists yet or not.
struct GuardedFiles {
  std::span<const platform::FileIdentity> own_files;
  std::span<const char* const> paths;
};

// Opens the bulletin at path: a temporary beside its target, the target itself kept in memory
// when its folder takes no temporary, or the device. `earlier` are the bulletins opened before
// this one. False, with the reason in `refusal`, when it cannot be opened.
bool create_bulletin_file(platform::BulletinFile& file, const char* path,
                          const GuardedFiles& guarded,
                          std::span<const platform::BulletinFile* const> earlier,
                          BulletinRefusal& refusal,
                          platform::BulletinSteps& steps = platform::disk_bulletin_steps());

// Told when a commit begins to wait for a bulletin that another program holds open (once for
// each bulletin it waits for in turn).
class CommitWatcher {
 public:
  virtual void waiting_for(std::size_t index) = 0;  // index in the commit's files
  // A committed bulletin that was written over its old file in place.
  virtual void written_in_place(std::size_t /*index*/) {}
  // A bulletin that a failed commit could not put back as it was: it may be the new one, and its
  // old file is at backup ("" for none: a new bulletin, or one written in place).
  virtual void not_put_back(std::size_t /*index*/, const char* /*backup*/) {}

 protected:
  ~CommitWatcher() = default;
};

struct CommitOptions {
  // How long a bulletin held open by another program (a caller reading it) is waited for.
  std::uint32_t busy_wait_ms = 30000;
  std::uint32_t busy_retry_ms = 250;
  CommitWatcher* watcher = nullptr;
};

// Puts every finished bulletin of files in place of its target, all of them or none: when one
// cannot be placed (a file that may not be replaced, a folder gone, a disk error), every target
// already replaced gets its old file back and a target that did not exist before is removed
// again, each only while it is still the file this commit put there. Then false, with the
// index of the one that failed in first_failed; one that could not be put back is told to the
// watcher. Devices were written already and count as placed. Steps with a journal have it marked
// "committing" before the first bulletin is placed and "committed" once every one is: the commit
// is done only once that mark is on the disk. Signals wait until it is done.
// Every bulletin is closed afterwards. The promises it keeps are numbered in
// bulletin_transaction.cc.
bool commit_bulletin_files(std::span<platform::BulletinFile* const> files,
                           std::size_t& first_failed,
                           platform::BulletinSteps& steps = platform::disk_bulletin_steps(),
                           const CommitOptions& options = {});

}  // namespace korven::commit
