// A run's bulletins, the same on every system: the checks that make a path a bulletin (guarded
// files, twins, read-only files, the in-place fallback), and the commit: the order of its steps,
// waiting for a bulletin another program holds, and the undo of each step. The steps themselves
// are a system's (BulletinSteps).
#include "platform/bulletin_file.h"

#include <array>

#include "platform/commit_journal.h"
#include "platform/file_descriptor.h"

namespace korven::platform {

namespace {

// How a bulletin was put in place, so that a later failure can undo it.
enum class Placed : unsigned char {
  kNothing,      // not placed (yet)
  kCreated,      // a new file at the target, which did not exist before
  kExchanged,    // the old file is now at temporary_path
  kWrittenOver,  // written in place over the old content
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

// Writes an in-place bulletin's old content back, where all of it was kept.
void write_back(Commit& commit, std::size_t index) {
  BulletinFile& file = *commit.files[index];
  if (!file.previous_kept) return;
  const std::string_view previous(file.previous.data(), file.previous_size);
  static_cast<void>(
      patiently(commit, index, [&] { return commit.steps.write_over(file, previous); }));
}

bool put_in_place(Commit& commit, std::size_t index) {
  BulletinFile& file = *commit.files[index];
  BulletinSteps& steps = commit.steps;
  if (file.kind == BulletinKind::kInPlace) {
    const std::string_view bytes = new_content(file);
    if (patiently(commit, index, [&] { return steps.write_over(file, bytes); }) ==
        StepOutcome::kDone) {
      commit.placed[index] = Placed::kWrittenOver;
      return true;
    }
    write_back(commit, index);
    return false;
  }
  if (patiently(commit, index, [&] { return steps.place(file); }) != StepOutcome::kDone) {
    return false;
  }
  commit.placed[index] = file.temporary_path[0] == '\0' ? Placed::kCreated : Placed::kExchanged;
  // What was placed must be known to be undone safely later: not known, it is undone now.
  commit.ours[index] = file.placed.known ? file.placed : steps.identity_at_target(file);
  return commit.ours[index].known;
}

// Undoes put_in_place, but only where the target still is the file this commit put there:
// another run may have put its own complete bulletin there since, and that one stays. (One that
// could not be told apart was placed a moment ago.) False
// when an old file could not be put back: it then stays at temporary_path rather than be lost.
// Where an in-place bulletin's old content cannot be written back, nothing more can be done.
bool take_back(Commit& commit, std::size_t index) {
  BulletinFile& file = *commit.files[index];
  BulletinSteps& steps = commit.steps;
  const Placed placed = commit.placed[index];
  if (placed == Placed::kWrittenOver) write_back(commit, index);
  if (placed == Placed::kNothing || placed == Placed::kWrittenOver) return true;
  if (commit.ours[index].known && !same_file(steps.identity_at_target(file), commit.ours[index])) {
    return true;
  }
  if (placed == Placed::kCreated) {
    static_cast<void>(patiently(commit, index, [&] { return steps.remove_target(file); }));
    return true;
  }
  return patiently(commit, index, [&] { return steps.restore(file); }) == StepOutcome::kDone;
}

// Every temporary flushed, then the new files placed, the in-place bulletins last: they are the
// ones whose failure may not be undone whole. The index of the one that failed, or files.size().
std::size_t place_all(Commit& commit) {
  const std::span<BulletinFile* const> files = commit.files;
  for (std::size_t index = 0; index < files.size(); ++index) {
    BulletinFile& file = *files[index];
    if (file.kind == BulletinKind::kFile &&
        patiently(commit, index, [&] { return commit.steps.flush(file); }) != StepOutcome::kDone) {
      return index;
    }
  }
  CommitJournal* journal = commit.options.journal;
  if (journal != nullptr && !journal_mark(*journal, JournalState::kCommitting)) return 0;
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
    case Found::kDevice:
      return true;
    case Found::kReadOnly:
      return refuse(kReadOnly, refusal);
    case Found::kUnusable:
      return refuse(kCannotCreate, refusal);
    case Found::kUnsafeLink:
      return refuse(kUnsafeLink, refusal);
    case Found::kHeld:
      return refuse(kHeld, refusal);
    case Found::kNoReader:
      return refuse(kNoReader, refusal);
    case Found::kFile:
    case Found::kNewFile:
      break;
  }
  if (is_among(file.target, guarded.held)) return refuse(kHeld, refusal);
  // A guarded file or an earlier bulletin that could not be told apart from the target may be
  // it: refused as one.
  for (const char* other : guarded.paths) {
    if (other != nullptr && steps.leads_to_target(file, other) != Sameness::kDifferent) {
      return refuse(kHeld, refusal);
    }
  }
  for (const BulletinFile* other : earlier) {
    if (other != nullptr && committable(*other) &&
        (same_file(file.target, other->target) ||
         steps.same_place(file, *other) != Sameness::kDifferent)) {
      return refuse(kHeld, refusal);
    }
  }
  switch (steps.make_temporary(file)) {
    case Made::kTemporary:
      break;
    case Made::kNoRoom:
      // A folder that takes no temporary: an existing bulletin is written over in place.
      if (file.target.known && steps.open_in_place(file)) return true;
      [[fallthrough]];
    case Made::kFailed:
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

void reset_bulletin_file(BulletinFile& file) {
  file.kind = BulletinKind::kNone;
  file.fd = -1;
  file.target_path[0] = '\0';
  file.temporary_path[0] = '\0';
  file.target = FileIdentity{};
  file.mode = 0;
  file.owner = 0;
  file.group = 0;
  file.held = -1;
  file.placed = FileIdentity{};
  file.stream = nullptr;
  file.previous_size = 0;
  file.previous_kept = false;
}

bool finish_bulletin_file(BulletinFile& file) {
  switch (file.kind) {
    case BulletinKind::kFile:  // flushed by the commit
    case BulletinKind::kNone:
      return true;
    case BulletinKind::kInPlace:  // in memory until the commit, which writes it through fd
      return file.stream == nullptr || !file.stream->failed;
    case BulletinKind::kDevice:
      break;
  }
  if (file.fd < 0) return true;
  const bool written = close_descriptor(file.fd);
  file.fd = -1;
  return written;
}

void attach_bulletin_stream(BulletinFile& file, OutStream& stream) {
  if (file.kind == BulletinKind::kInPlace) {
    attach_memory_out_stream(stream, file.content);
    file.stream = &stream;
  } else {
    attach_out_stream(stream, file.fd);
  }
}

bool commit_bulletin_files(std::span<BulletinFile* const> files, std::size_t& first_failed,
                           BulletinSteps& steps, const CommitOptions& options) {
  if (files.size() > kMaxBulletins) {
    for (BulletinFile* file : files) steps.discard(*file);
    first_failed = kMaxBulletins;
    return false;
  }
  Commit commit{files, steps, options};
  steps.hold_interrupts();
  const std::size_t failed = place_all(commit);
  const bool committed = failed == files.size();
  if (committed && options.journal != nullptr) {
    static_cast<void>(journal_mark(*options.journal, JournalState::kCommitted));
  }
  for (std::size_t index = files.size(); index-- > 0;) {
    BulletinFile& file = *files[index];
    if (!committable(file)) continue;
    const bool leftover_goes = committed || take_back(commit, index);
    // What is left at the temporary's name (an old file replaced, or a temporary not placed)
    // goes. Should it not go, a waste file is left, but the bulletins are as reported.
    if (!leftover_goes) {
      file.temporary_path[0] = '\0';
    } else if (file.kind == BulletinKind::kFile && file.temporary_path[0] != '\0') {
      static_cast<void>(patiently(commit, index, [&] { return steps.remove_temporary(file); }));
    }
    steps.discard(file);
  }
  steps.release_interrupts();
  if (!committed) first_failed = failed;
  return committed;
}

void DiskBulletinSteps::discard(BulletinFile& file) { discard_bulletin_file(file); }

namespace {
DiskBulletinSteps disk_steps;
}  // namespace

BulletinSteps& disk_bulletin_steps() { return disk_steps; }

}  // namespace korven::platform
