// A run's bulletins, the same on every system: the checks that make a path a bulletin (guarded
// files, twins, read-only files, the in-place fallback), and the commit: the order of its steps,
// waiting for a bulletin another program holds, and the undo of each step. The steps themselves
// are a system's (BulletinSteps).
//
// The commit's promises, each held by a test of the same number (bulletin_transaction_test.cc,
// the disk's tests):
//  1. An old bulletin is at its name or at a named backup (temporary_path) until the commit is
//     done: a backup goes only when its bulletin is committed, back at its name, or replaced by
//     another run's complete one. The commit is done once the steps' "committed" mark is on the
//     disk: a mark that may not be is a failed commit, undone once the journal says
//     "committing" again, and left whole (every bulletin new, every backup kept, all told as
//     not put back) where that cannot be made sure either, so that a run killed at any moment
//     after it leaves the next run all old or all new. (An in-place bulletin has no backup: its
//     old content is in memory, and one whose write-back fails is told as not put back.)
//  2. No file this run did not make is removed or replaced, except an old bulletin by its
//     replacement; a file that appeared at a new bulletin's name during the run is such an old
//     bulletin, exchanged and kept at the backup until the commit is done.
//  3. The undo touches only what it knows to be the file this commit placed: what it cannot
//     identify stays, and so does the old file at its backup name.
//  4. A new bulletin has the mode a new file of the user has; an existing one keeps its own.
//  5. A failure is reported, never taken as done: the commit fails, and a bulletin whose undo
//     failed is told to the watcher with where its old file is.
//  6. An in-place bulletin is written only when its whole old content is kept, after every other
//     bulletin is in place, in one write.
#include "commit/bulletin_transaction.h"

#include <array>

namespace korven::commit {

using platform::BulletinFile;
using platform::BulletinKind;
using platform::BulletinSteps;
using platform::FileIdentity;
using platform::PathLeadsTo;
using platform::JournalState;
using platform::TemporaryMade;
using platform::Sameness;
using platform::StepOutcome;
using platform::kMaxBulletins;
using platform::memory_contents;
using platform::same_file;
using platform::reset_bulletin_file;

namespace {

// How a bulletin was put in place, so that a later failure can undo it.
enum class Placed : unsigned char {
  kNothing,      // not placed (yet)
  kCreated,      // a new file at the target, where there was none
  kExchanged,    // the old file is now at temporary_path
  kWrittenOver,  // written in place over the old content, or a part of it
};

// How the undo of one bulletin ended.
enum class Undone : unsigned char {
  kBack,        // as it was before the commit
  kSuperseded,  // another run's complete bulletin is at the target: it stays, the old file goes
  kLeft,        // could not be put back: what is at the target stays, the old file at its backup
};

bool committable(const BulletinFile& file) {
  return file.kind == BulletinKind::kFile || file.kind == BulletinKind::kInPlace;
}

struct Commit {
  std::span<BulletinFile* const> files;
  BulletinSteps& steps;
  const CommitOptions& options;
  std::array<Placed, kMaxBulletins> placed{};
  std::array<FileIdentity, kMaxBulletins> ours{};  // the file each placed one put at its target
  std::size_t waiting_for = kMaxBulletins;          // the bulletin the watcher was told of
};

// Takes a step again while it is busy, for as long as the options allow.
template <typename Step>
StepOutcome patiently(Commit& commit, std::size_t index, Step step) {
  StepOutcome outcome = step();
  std::uint32_t waited = 0;
  const CommitOptions& options = commit.options;
  while (outcome == StepOutcome::kBusy && waited < options.busy_wait_ms) {
    if (commit.waiting_for != index && options.watcher != nullptr) {
      options.watcher->waiting_for(index);
    }
    commit.waiting_for = index;
    const std::uint32_t pause =
        options.busy_retry_ms < options.busy_wait_ms - waited ? options.busy_retry_ms
                                                              : options.busy_wait_ms - waited;
    commit.steps.pause(pause);
    waited += pause == 0 ? 1 : pause;
    outcome = step();
  }
  return outcome;
}

std::string_view new_content(const BulletinFile& file) {
  return file.stream != nullptr ? memory_contents(*file.stream) : std::string_view();
}

// Writes an in-place bulletin's old content back (promise 6: all of it was kept).
bool write_back(Commit& commit, std::size_t index) {
  BulletinFile& file = *commit.files[index];
  if (!file.previous_kept) return false;
  const std::string_view previous(file.previous.data(), file.previous_size);
  return patiently(commit, index, [&] { return commit.steps.write_over(file, previous); }) ==
         StepOutcome::kDone;
}

bool put_in_place(Commit& commit, std::size_t index) {
  BulletinFile& file = *commit.files[index];
  BulletinSteps& steps = commit.steps;
  if (file.kind == BulletinKind::kInPlace) {
    const std::string_view bytes = new_content(file);
    // A write that failed may have written a part: it is undone as a whole one.
    commit.placed[index] = Placed::kWrittenOver;
    return patiently(commit, index, [&] { return steps.write_over(file, bytes); }) ==
           StepOutcome::kDone;
  }
  if (patiently(commit, index, [&] { return steps.place(file); }) != StepOutcome::kDone) {
    return false;
  }
  commit.placed[index] = file.temporary_path[0] == '\0' ? Placed::kCreated : Placed::kExchanged;
  // What was placed must be known to be undone later: not known, the commit fails now.
  commit.ours[index] = file.placed.known ? file.placed : steps.identity_at_target(file);
  file.placed = commit.ours[index];
  return commit.ours[index].known;
}

// Undoes put_in_place, but only where the target still is the file this commit put there
// (promises 2 and 3): another run may have put its own complete bulletin there since, and that
// one stays; what cannot be looked at, or a step that fails, leaves the old file at its backup.
Undone take_back(Commit& commit, std::size_t index) {
  BulletinFile& file = *commit.files[index];
  BulletinSteps& steps = commit.steps;
  const Placed placed = commit.placed[index];
  switch (placed) {
    case Placed::kNothing:
      return Undone::kBack;
    case Placed::kWrittenOver:
      return write_back(commit, index) ? Undone::kBack : Undone::kLeft;
    case Placed::kCreated:
    case Placed::kExchanged:
      break;
  }
  const FileIdentity now = steps.identity_at_target(file);
  if (!now.known || !commit.ours[index].known) return Undone::kLeft;
  if (!same_file(now, commit.ours[index])) return Undone::kSuperseded;
  const StepOutcome outcome = patiently(commit, index, [&] {
    return placed == Placed::kCreated ? steps.remove_target(file) : steps.restore(file);
  });
  switch (outcome) {
    case StepOutcome::kDone:
      return Undone::kBack;
    case StepOutcome::kNotOurs:
      return Undone::kSuperseded;
    case StepOutcome::kFailed:
    case StepOutcome::kBusy:
      break;
  }
  return Undone::kLeft;
}

// Every temporary flushed, then the new files placed, the in-place bulletins last: they are the
// ones without a backup. The index of the one that failed, or files.size().
std::size_t place_all(Commit& commit) {
  const std::span<BulletinFile* const> files = commit.files;
  for (std::size_t index = 0; index < files.size(); ++index) {
    BulletinFile& file = *files[index];
    if (file.kind == BulletinKind::kFile &&
        patiently(commit, index, [&] { return commit.steps.flush(file); }) != StepOutcome::kDone) {
      return index;
    }
  }
  if (commit.steps.mark(JournalState::kCommitting) != StepOutcome::kDone) return 0;
  for (const BulletinKind kind : {BulletinKind::kFile, BulletinKind::kInPlace}) {
    for (std::size_t index = 0; index < files.size(); ++index) {
      if (files[index]->kind == kind && !put_in_place(commit, index)) return index;
    }
  }
  return files.size();
}

bool refuse(BulletinRefusal reason, BulletinRefusal& refusal) {
  refusal = reason;
  return false;
}

}  // namespace

bool create_bulletin_file(BulletinFile& file, const char* path, const GuardedFiles& guarded,
                          std::span<const BulletinFile* const> earlier, BulletinRefusal& refusal,
                          BulletinSteps& steps) {
  using enum BulletinRefusal;
  reset_bulletin_file(file);
  switch (steps.resolve(file, path)) {
    case PathLeadsTo::kDevice:
      return true;
    case PathLeadsTo::kReadOnly:
      return refuse(kReadOnly, refusal);
    case PathLeadsTo::kUnusable:
      return refuse(kCannotCreate, refusal);
    case PathLeadsTo::kUnsafeLink:
      return refuse(kUnsafeLink, refusal);
    case PathLeadsTo::kOwnFile:
      return refuse(kOwnFile, refusal);
    case PathLeadsTo::kNoReader:
      return refuse(kNoReader, refusal);
    case PathLeadsTo::kFile:
    case PathLeadsTo::kNewFile:
      break;
  }
  if (is_among(file.target, guarded.own_files)) return refuse(kOwnFile, refusal);
  // A guarded file or an earlier bulletin that could not be told apart from the target may be
  // it: refused as one.
  for (const char* other : guarded.paths) {
    if (other != nullptr && steps.leads_to_target(file, other) != Sameness::kDifferent) {
      return refuse(kOwnFile, refusal);
    }
  }
  for (const BulletinFile* other : earlier) {
    if (other != nullptr && committable(*other) &&
        (same_file(file.target, other->target) ||
         steps.same_place(file, *other) != Sameness::kDifferent)) {
      return refuse(kOwnFile, refusal);
    }
  }
  switch (steps.make_temporary(file)) {
    case TemporaryMade::kTemporary:
      break;
    case TemporaryMade::kNoRoom:
      // A folder that takes no temporary: an existing bulletin is written over in place, where
      // all of its old content can be kept to be put back (promise 6).
      if (file.target.known && steps.open_in_place(file)) {
        if (file.previous_kept) return true;
        steps.discard(file);
      }
      [[fallthrough]];
    case TemporaryMade::kFailed:
      reset_bulletin_file(file);
      return refuse(kCannotCreate, refusal);
  }
  if (steps.keep_permissions(file) != StepOutcome::kDone) {
    steps.discard(file);
    reset_bulletin_file(file);
    return refuse(kCannotCreate, refusal);
  }
  return true;
}

bool commit_bulletin_files(std::span<BulletinFile* const> files, std::size_t& first_failed,
                           BulletinSteps& steps, const CommitOptions& options) {
  if (files.size() > kMaxBulletins) {
    for (BulletinFile* file : files) steps.discard(*file);
    first_failed = kMaxBulletins;
    return false;
  }
  Commit commit{files, steps, options};
  CommitWatcher* const watcher = options.watcher;
  steps.hold_interrupts();
  std::size_t failed = place_all(commit);
  bool committed = failed == files.size();
  // Promise 1: every bulletin placed, but "committed" may not be on the disk. Undone only while
  // the journal says "committing" for sure, as a run killed amid the undo is then rolled back;
  // else all stays placed, which the next run keeps or rolls back whole by what it finds.
  bool left_placed = false;
  if (committed && steps.mark(JournalState::kCommitted) != StepOutcome::kDone) {
    committed = false;
    failed = 0;
    left_placed = steps.mark(JournalState::kCommitting) != StepOutcome::kDone;
  }
  for (std::size_t index = files.size(); index-- > 0;) {
    BulletinFile& file = *files[index];
    if (!committable(file)) continue;
    const Undone undone = committed     ? Undone::kBack
                          : left_placed ? Undone::kLeft
                                        : take_back(commit, index);
    if (undone == Undone::kLeft) {
      // The old file stays at its backup name (promise 1), and the watcher is told (promise 5).
      if (watcher != nullptr) watcher->not_put_back(index, file.temporary_path.data());
      file.temporary_path[0] = '\0';
    } else if (file.kind == BulletinKind::kFile && file.temporary_path[0] != '\0') {
      // An old file replaced, or a temporary not placed. Should it not go, a waste file is
      // left, but the bulletins are as reported.
      static_cast<void>(patiently(commit, index, [&] { return steps.remove_temporary(file); }));
    }
    if (committed && file.kind == BulletinKind::kInPlace && watcher != nullptr) {
      watcher->written_in_place(index);
    }
    steps.discard(file);
  }
  steps.release_interrupts();
  if (!committed) first_failed = failed;
  return committed;
}

}  // namespace korven::commit
