/*
 * Imitates a disk for bulletins with a fixed table of named files and a fixed table of bulletins,
 * each with a room for its text. resolve settles the target, make_temporary or open_in_place takes
 * a slot, the attached stream is written, and flush succeeds only once finish_bulletin has been
 * called. place then makes the stream's content the file at the target and keeps an old file under
 * a backup name, from which restore brings it back. Serial numbers from one shared counter tell
 * files apart, even at the same path.
 */
#include "tests/support/memory_file_system.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korven::platform {

namespace {

// A path that is not there gives the table's capacity, not file_count: with 2 files in a table of
// 8 the answer is 8. An index names a real file only while it is below file_count.
std::size_t index_of(const MemoryFileSystem& disk, std::string_view path) {
  for (std::size_t index = 0; index < disk.file_count; ++index) {
    if (disk.files[index].path.view() == path) return index;
  }
  return disk.files.size();
}

FileIdentity identity_of(const MemoryFile* file) {
  if (file == nullptr) return {};
  return FileIdentity{true, 0, file->serial};
}

// The folder a path is in: null for one at the top, which is always there.
const MemoryFile* folder_of(const MemoryFileSystem& disk, std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return nullptr;
  return find_memory_file(disk, path.substr(0, slash));
}

// A path in a folder needs the folder.
bool folder_exists(const MemoryFileSystem& disk, std::string_view path) {
  // folder_of gives null both for a path at the top and for a folder that is missing, so the top
  // is settled first.
  if (path.rfind('/') == std::string_view::npos) return true;
  const MemoryFile* folder = folder_of(disk, path);
  return folder != nullptr &&
         (folder->kind == MemoryFileKind::kFolder || folder->kind == MemoryFileKind::kClosedFolder);
}

bool in_closed_folder(const MemoryFileSystem& disk, std::string_view path) {
  const MemoryFile* folder = folder_of(disk, path);
  return folder != nullptr && folder->kind == MemoryFileKind::kClosedFolder;
}

StepOutcome outcome_of(bool done) { return done ? StepOutcome::kDone : StepOutcome::kFailed; }

// The old content of an in-place bulletin, as far as it fits.
void keep_previous(BulletinFile& file, std::span<const char> bytes) {
  // Old content that is too long is cut, not refused: 12 bytes against a space of 10 leave the
  // first 10 and previous_kept false, so previous holds the whole content only when previous_kept
  // is true.
  file.previous_kept = bytes.size() <= file.previous.size();
  file.previous_size = file.previous_kept ? bytes.size() : file.previous.size();
  if (file.previous_size != 0) std::memcpy(file.previous.data(), bytes.data(), file.previous_size);
}

}  // namespace

HostFileKind MemoryFileSystem::file_kind(const char* path, std::uint64_t& size) {
  const std::size_t index = index_of(*this, path);
  if (index >= file_count) return HostFileKind::kMissing;
  switch (files[index].kind) {
    case MemoryFileKind::kFolder:
    case MemoryFileKind::kClosedFolder:
      return HostFileKind::kFolder;
    // Files that cannot be opened or that fail while read still count as regular: the trouble
    // shows only from open_input on. size is set for these kinds alone and left as it was for a
    // folder or a missing path.
    case MemoryFileKind::kFile:
    case MemoryFileKind::kReadOnlyFile:
    case MemoryFileKind::kUnopenableFile:
    case MemoryFileKind::kFailingFile:
    case MemoryFileKind::kHeldFile:
      break;
  }
  size = files[index].bytes.size();
  return HostFileKind::kRegular;
}

bool MemoryFileSystem::open_input(InputStream& in, const char* path, std::span<char> buffer) {
  in = InputStream{};
  const std::size_t index = index_of(*this, path);
  if (index >= file_count) {
    in.open_failure = {ENOENT};
    return false;
  }
  switch (files[index].kind) {
    case MemoryFileKind::kFolder:
    case MemoryFileKind::kClosedFolder:
      in.open_failure = {EISDIR};
      return false;
    case MemoryFileKind::kUnopenableFile:
      in.open_failure = {EACCES};
      return false;
    case MemoryFileKind::kHeldFile:
      in.open_failure = {EBUSY};
      return false;
    case MemoryFileKind::kFile:
    case MemoryFileKind::kReadOnlyFile:
    case MemoryFileKind::kFailingFile:
      break;
  }
  open_input_memory(in, files[index].bytes, buffer,
                    files[index].kind == MemoryFileKind::kFailingFile ? MemoryEnd::kReadError
                                                                      : MemoryEnd::kEndOfFile);
  // A stream is known by its address, so one opened again overwrites its old slot instead of
  // taking another.
  std::size_t slot = 0;
  while (slot < opened_count && opened[slot] != &in) ++slot;
  if (slot == opened.size()) return true;  // opened, but its identity stays unknown
  if (slot == opened_count) ++opened_count;
  opened[slot] = &in;
  // Kept as a copy, since remove_memory_file may later move another file to this index.
  opened_identity[slot] = identity_of(&files[index]);
  return true;
}

FileIdentity MemoryFileSystem::identity_of_input(const InputStream& in) {
  for (std::size_t slot = 0; slot < opened_count; ++slot) {
    // The slot outlives the stream's closing, so in.open has to be asked too.
    if (opened[slot] == &in && in.open) return opened_identity[slot];
  }
  return {};
}

bool MemoryFileSystem::create_bulletin(BulletinFile& file, const char* path,
                                       const commit::GuardedFiles& guarded,
                                       std::span<const BulletinFile* const> earlier,
                                       commit::BulletinRefusal& refusal) {
  return commit::create_bulletin_file(file, path, guarded, earlier, refusal, steps());
}

PathLeadsTo MemoryFileSystem::resolve(BulletinFile& file, const char* path) {
  const std::string_view name = path;
  const MemoryFile* existing = find_memory_file(*this, name);
  // A name as long as target_path would leave no byte for the terminating null. start_bulletin
  // takes its slot without a check of its own, so a full bulletin table must be refused here;
  // discarding a bulletin does not give its slot back.
  if (name.empty() || name.size() >= file.target_path.size() || !folder_exists(*this, name) ||
      bulletin_count == bulletins.size()) {
    return PathLeadsTo::kUnusable;
  }
  if (existing != nullptr && (existing->kind == MemoryFileKind::kFolder ||
                              existing->kind == MemoryFileKind::kClosedFolder)) {
    return PathLeadsTo::kUnusable;
  }
  if (existing != nullptr && existing->kind == MemoryFileKind::kReadOnlyFile) {
    return PathLeadsTo::kReadOnly;
  }
  std::memcpy(file.target_path.data(), name.data(), name.size());
  file.target_path[name.size()] = '\0';
  file.target = identity_of(existing);
  return existing != nullptr ? PathLeadsTo::kFile : PathLeadsTo::kNewFile;
}

// Paths are names here: two are one place exactly when they are one text.
Sameness MemoryFileSystem::leads_to_target(const BulletinFile& file, const char* path) {
  return std::strcmp(file.target_path.data(), path) == 0 ? Sameness::kSame : Sameness::kDifferent;
}

Sameness MemoryFileSystem::same_place(const BulletinFile& file, const BulletinFile& other) {
  return std::strcmp(file.target_path.data(), other.target_path.data()) == 0
             ? Sameness::kSame
             : Sameness::kDifferent;
}

TemporaryMade MemoryFileSystem::make_temporary(BulletinFile& file) {
  // A closed folder takes no new file, but an existing file in it can still be written:
  // open_in_place does not ask about the folder.
  if (in_closed_folder(*this, file.target_path.data())) return TemporaryMade::kNoRoom;
  start_bulletin(file, BulletinKind::kFile);
  return TemporaryMade::kTemporary;
}

bool MemoryFileSystem::open_in_place(BulletinFile& file) {
  const MemoryFile* existing = find_memory_file(*this, file.target_path.data());
  if (existing == nullptr) return false;
  keep_previous(file, existing->bytes);
  start_bulletin(file, BulletinKind::kInPlace);
  return true;
}

void MemoryFileSystem::start_bulletin(BulletinFile& file, BulletinKind kind) {
  file.kind = kind;
  // The slot number stands in for a descriptor, and bulletin_of turns it back into the bulletin.
  file.fd = static_cast<int>(bulletin_count);
  MemoryBulletin& bulletin = bulletins[bulletin_count];
  bulletin = MemoryBulletin{};
  bulletin.path.assign(file.target_path.data());
  bulletin.room = bulletin_rooms[bulletin_count];
  // Drawn from the same counter as the files' serials, so that place can give it to the new file
  // without meeting another's.
  bulletin.serial = next_serial++;
  ++bulletin_count;
}

MemoryBulletin* MemoryFileSystem::bulletin_of(const BulletinFile& file) {
  if ((file.kind != BulletinKind::kFile && file.kind != BulletinKind::kInPlace) || file.fd < 0) {
    return nullptr;
  }
  const auto slot = static_cast<std::size_t>(file.fd);
  return slot < bulletin_count ? &bulletins[slot] : nullptr;
}

void MemoryFileSystem::attach_bulletin_stream(BulletinFile& file, OutStream& stream) {
  MemoryBulletin* bulletin = bulletin_of(file);
  if (file.kind == BulletinKind::kInPlace) {
    platform::attach_bulletin_stream(file, stream);
  } else {
    attach_memory_out_stream(stream, bulletin != nullptr ? bulletin->room : std::span<char>());
  }
  // place reads the text from this stream, so the stream has to stay alive, with its content,
  // until the bulletin is placed.
  if (bulletin != nullptr) bulletin->stream = &stream;
}

bool MemoryFileSystem::finish_bulletin(BulletinFile& file) {
  MemoryBulletin* bulletin = bulletin_of(file);
  if (bulletin != nullptr && bulletin->state == MemoryBulletinState::kOpen) {
    bulletin->state = MemoryBulletinState::kFinished;
  }
  return file.kind != BulletinKind::kInPlace || file.stream == nullptr || !file.stream->failed;
}

bool MemoryFileSystem::commit_bulletins(std::span<BulletinFile* const> to_commit,
                                        std::size_t& first_failed,
                                        const commit::CommitOptions& options) {
  // Steps set in commit_steps replace steps() for the commit only; create_bulletin goes through
  // steps() regardless.
  return commit::commit_bulletin_files(to_commit, first_failed,
                                       commit_steps != nullptr ? *commit_steps : steps(), options);
}

// A named temporary goes, as on the disk: here only an old file at its backup name has one.
void MemoryFileSystem::discard_bulletin(BulletinFile& file) {
  MemoryBulletin* bulletin = bulletin_of(file);
  if (file.kind == BulletinKind::kFile && file.temporary_path[0] != '\0') {
    remove_memory_file(*this, file.temporary_path.data());
  }
  if (bulletin != nullptr && bulletin->state != MemoryBulletinState::kCommitted) {
    bulletin->state = MemoryBulletinState::kDiscarded;
  }
  reset_bulletin_file(file);
}

// A bulletin that was not finished is not on the disk.
StepOutcome MemoryFileSystem::flush(BulletinFile& file) {
  const MemoryBulletin* bulletin = bulletin_of(file);
  return outcome_of(bulletin != nullptr && bulletin->state == MemoryBulletinState::kFinished);
}

FileIdentity MemoryFileSystem::identity_at_target(const BulletinFile& file) {
  // Looked up anew on each call, so a file put at the path since resolve shows another serial than
  // file.target.
  return identity_of(find_memory_file(*this, file.target_path.data()));
}

// The old file, also one that has appeared since the bulletin was opened, goes to a backup name
// of its own: the target's with "~" and the bulletin's serial number.
StepOutcome MemoryFileSystem::place(BulletinFile& file) {
  MemoryBulletin* bulletin = bulletin_of(file);
  if (bulletin == nullptr || bulletin->stream == nullptr) return StepOutcome::kFailed;
  const std::string_view path = bulletin->path.view();
  const std::size_t index = index_of(*this, path);
  const bool existed = index < file_count;
  std::array<char, 32> suffix{};
  // For serial 7 the suffix is ~7 and suffix_size is 2, so OUT.TXT goes to OUT.TXT~7; the second
  // copy below takes 3 bytes, the terminating null with them.
  const int suffix_size = std::snprintf(suffix.data(), suffix.size(), "~%llu",
                                        static_cast<unsigned long long>(bulletin->serial));
  if (suffix_size <= 0 || path.size() + static_cast<std::size_t>(suffix_size) >= 256) {
    return StepOutcome::kFailed;
  }
  if (existed) {
    const MemoryFile old = files[index];
    std::memcpy(file.temporary_path.data(), path.data(), path.size());
    std::memcpy(file.temporary_path.data() + path.size(), suffix.data(),
                static_cast<std::size_t>(suffix_size) + 1);
    if (file_count == files.size()) return StepOutcome::kFailed;
    MemoryFile& backup = files[file_count++];
    // The copy brings the old file's serial along, which lets restore give back the very identity
    // the target had.
    backup = old;
    backup.path.assign(file.temporary_path.data());
  }
  // The backup must be in the table before this, because an existing path keeps its entry and has
  // its content replaced.
  if (!add_memory_file(*this, path, memory_contents(*bulletin->stream))) {
    if (existed) remove_memory_file(*this, file.temporary_path.data());
    file.temporary_path[0] = '\0';
    return StepOutcome::kFailed;
  }
  // add_memory_file has drawn a fresh serial; the bulletin's own replaces it, so that the target
  // matches file.placed in restore and remove_target.
  files[index_of(*this, path)].serial = bulletin->serial;
  bulletin->state = MemoryBulletinState::kCommitted;
  file.placed = FileIdentity{true, 0, bulletin->serial};
  return StepOutcome::kDone;
}

// Only while the target is the file placed: the check and the act are one here.
StepOutcome MemoryFileSystem::restore(BulletinFile& file) {
  MemoryBulletin* bulletin = bulletin_of(file);
  if (bulletin == nullptr) return StepOutcome::kFailed;
  const std::size_t index = index_of(*this, bulletin->path.view());
  const std::size_t backup = index_of(*this, file.temporary_path.data());
  if (index == file_count || backup == file_count) return StepOutcome::kFailed;
  // A file added at the target since place has a new serial and is not overwritten.
  if (!same_file(identity_of(&files[index]), file.placed)) return StepOutcome::kNotOurs;
  const MemoryFile old = files[backup];
  files[index] = old;
  // The copied entry carries the backup's name. It has to become the target's again before the
  // removal by name below, which could otherwise take the restored file instead of the backup.
  files[index].path = bulletin->path;
  remove_memory_file(*this, file.temporary_path.data());
  bulletin->state = MemoryBulletinState::kFinished;
  file.temporary_path[0] = '\0';
  return StepOutcome::kDone;
}

StepOutcome MemoryFileSystem::remove_target(BulletinFile& file) {
  MemoryBulletin* bulletin = bulletin_of(file);
  if (bulletin == nullptr) return StepOutcome::kFailed;
  const MemoryFile* target = find_memory_file(*this, bulletin->path.view());
  if (target == nullptr) return StepOutcome::kFailed;
  if (!same_file(identity_of(target), file.placed)) return StepOutcome::kNotOurs;
  remove_memory_file(*this, bulletin->path.view());
  bulletin->state = MemoryBulletinState::kFinished;
  return StepOutcome::kDone;
}

StepOutcome MemoryFileSystem::remove_temporary(BulletinFile& file) {
  const bool removed = remove_memory_file(*this, file.temporary_path.data());
  // Cleared even when nothing was removed, so that discard_bulletin does not look for the name
  // again.
  file.temporary_path[0] = '\0';
  return outcome_of(removed);
}

// The new content goes to the bulletin's room, which the file then is.
StepOutcome MemoryFileSystem::write_over(BulletinFile& file, std::string_view bytes) {
  MemoryBulletin* bulletin = bulletin_of(file);
  if (bulletin == nullptr || bytes.size() > bulletin->room.size()) return StepOutcome::kFailed;
  const std::size_t index = index_of(*this, bulletin->path.view());
  if (index == file_count) return StepOutcome::kFailed;
  if (!bytes.empty()) std::memmove(bulletin->room.data(), bytes.data(), bytes.size());
  // Only the content changes: unlike after place, the file keeps its serial and so its identity.
  files[index].bytes = bulletin->room.first(bytes.size());
  bulletin->state = MemoryBulletinState::kCommitted;
  return StepOutcome::kDone;
}

bool add_memory_file(MemoryFileSystem& disk, std::string_view path, std::span<const char> bytes,
                     MemoryFileKind kind) {
  std::size_t index = index_of(disk, path);
  if (index == disk.files.size()) {
    // Only a new path needs a free entry; on a full table a file already there can still be
    // replaced.
    if (disk.file_count == disk.files.size()) return false;
    index = disk.file_count++;
  }
  MemoryFile& file = disk.files[index];
  file.path.assign(path);
  file.bytes = bytes;
  file.kind = kind;
  // A replaced file gets a new serial as well, which is how the identity checks notice the change.
  file.serial = disk.next_serial++;
  return true;
}

const MemoryFile* find_memory_file(const MemoryFileSystem& disk, std::string_view path) {
  const std::size_t index = index_of(disk, path);
  return index < disk.file_count ? &disk.files[index] : nullptr;
}

bool remove_memory_file(MemoryFileSystem& disk, std::string_view path) {
  const std::size_t index = index_of(disk, path);
  if (index >= disk.file_count) return false;
  // The last file fills the gap, so the order is not kept: removing A from A, B, C leaves C, B.
  // Indexes and pointers into the table taken before this may now lead to another file.
  disk.files[index] = disk.files[--disk.file_count];
  return true;
}

}  // namespace korven::platform
