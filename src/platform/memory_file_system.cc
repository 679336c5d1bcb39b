/*
 * Keeps a run's files in tables held by a MemoryFileSystem, which every operation receives as its
 * context. An input is opened straight from the bytes of a table entry. A bulletin first claims a
 * slot of its own, gets a stream on that slot's room, is marked finished, and enters the file
 * table only at the commit, so until then lookups by path still find the old file or none. Slots
 * and file entries are handed out in order and not given back.
 */
#include "platform/memory_file_system.h"

#include <cstring>

namespace korven::platform {

namespace {

MemoryFileSystem& disk_of(void* context) { return *static_cast<MemoryFileSystem*>(context); }

// Returns the table's capacity when the path is absent, not file_count. That value is never below
// file_count, so callers test either index < file_count or equality with files.size().
std::size_t index_of(const MemoryFileSystem& disk, std::string_view path) {
  for (std::size_t index = 0; index < disk.file_count; ++index) {
    if (disk.files[index].path.view() == path) return index;
  }
  return disk.files.size();
}

// The inode is the index plus one: the first file gets 1, the second 2. Replacing a file keeps its
// index, and so its identity.
FileIdentity identity_of_index(const MemoryFileSystem& disk, std::size_t index) {
  if (index >= disk.file_count) return {};
  return FileIdentity{true, 0, index + 1};
}

// A path in a folder needs the folder.
bool folder_exists(const MemoryFileSystem& disk, std::string_view path) {
  // Only the immediate parent is looked up: "a/b/c" needs a folder entry "a/b", but not one for
  // "a".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return true;
  const MemoryFile* folder = find_memory_file(disk, path.substr(0, slash));
  return folder != nullptr && folder->kind == MemoryFileKind::kFolder;
}

bool memory_open_input(void* context, InputStream& in, const char* path, std::span<char> buffer) {
  MemoryFileSystem& disk = disk_of(context);
  in = InputStream{};
  const std::size_t index = index_of(disk, path);
  if (index >= disk.file_count || disk.files[index].kind == MemoryFileKind::kFolder) return false;
  open_input_memory(in, disk.files[index].bytes, buffer);
  // A stream opened again takes its old slot, found by its address, so one stream never has two
  // entries with different files.
  std::size_t slot = 0;
  while (slot < disk.opened_count && disk.opened[slot] != &in) ++slot;
  if (slot == disk.opened.size()) return true;  // opened, but its identity stays unknown
  if (slot == disk.opened_count) ++disk.opened_count;
  disk.opened[slot] = &in;
  disk.opened_file[slot] = index;
  return true;
}

FileIdentity memory_identity_of_input(void* context, const InputStream& in) {
  const MemoryFileSystem& disk = disk_of(context);
  for (std::size_t slot = 0; slot < disk.opened_count; ++slot) {
    // Slots are not cleared when a stream is closed, hence the check of in.open. Streams are
    // matched by address: a copy of an opened stream has no identity here.
    if (disk.opened[slot] == &in && in.open) return identity_of_index(disk, disk.opened_file[slot]);
  }
  return {};
}

bool refuse(BulletinRefusal reason, BulletinRefusal& refusal) {
  refusal = reason;
  return false;
}

bool memory_create_bulletin(void* context, BulletinFile& file, const char* path,
                            const GuardedFiles& guarded,
                            std::span<const BulletinFile* const> earlier,
                            BulletinRefusal& refusal) {
  using enum BulletinRefusal;
  MemoryFileSystem& disk = disk_of(context);
  reset_bulletin_file(file);
  const std::string_view name = path;
  const std::size_t index = index_of(disk, name);
  const MemoryFile* existing = index < disk.file_count ? &disk.files[index] : nullptr;
  // The length test leaves room for the closing NUL. All checks come before the slot is claimed,
  // so a refusal uses up none.
  if (name.empty() || name.size() >= file.target_path.size() || !folder_exists(disk, name) ||
      disk.bulletin_count == disk.bulletins.size()) {
    return refuse(kCannotCreate, refusal);
  }
  if (existing != nullptr && existing->kind == MemoryFileKind::kFolder) {
    return refuse(kCannotCreate, refusal);
  }
  if (existing != nullptr && existing->kind == MemoryFileKind::kReadOnlyFile) {
    return refuse(kReadOnly, refusal);
  }
  file.target = identity_of_index(disk, index);
  if (is_among(file.target, guarded.held)) return refuse(kHeld, refusal);
  // A guarded path with no file yet has no known identity to match, so it is compared by name as
  // well.
  for (const char* other : guarded.paths) {
    if (other != nullptr && name == other) return refuse(kHeld, refusal);
  }
  // Earlier bulletins are not in the file table before the commit, so two for the same new path
  // can only be told by their names.
  for (const BulletinFile* other : earlier) {
    if (other != nullptr && other->kind == BulletinKind::kFile &&
        name == other->target_path.data()) {
      return refuse(kHeld, refusal);
    }
  }
  std::memcpy(file.target_path.data(), name.data(), name.size());
  file.target_path[name.size()] = '\0';
  file.kind = BulletinKind::kFile;
  // Here fd is the index of the slot in disk.bulletins, not a system descriptor; bulletin_of turns
  // it back. The first bulletin gets 0.
  file.fd = static_cast<int>(disk.bulletin_count);
  MemoryBulletin& bulletin = disk.bulletins[disk.bulletin_count];
  bulletin = MemoryBulletin{};
  bulletin.path.assign(name);
  bulletin.room = disk.bulletin_rooms[disk.bulletin_count];
  ++disk.bulletin_count;
  return true;
}

MemoryBulletin* bulletin_of(MemoryFileSystem& disk, const BulletinFile& file) {
  if (file.kind != BulletinKind::kFile || file.fd < 0) return nullptr;
  const auto slot = static_cast<std::size_t>(file.fd);
  return slot < disk.bulletin_count ? &disk.bulletins[slot] : nullptr;
}

void memory_attach_bulletin_stream(void* context, BulletinFile& file, OutStream& stream) {
  MemoryBulletin* bulletin = bulletin_of(disk_of(context), file);
  attach_memory_out_stream(stream, bulletin != nullptr ? bulletin->room : std::span<char>());
  // The commit reads the contents through this pointer, so the stream must still exist, at the
  // same address, when the bulletins are committed.
  if (bulletin != nullptr) bulletin->stream = &stream;
}

bool memory_finish_bulletin(void* context, BulletinFile& file) {
  MemoryBulletin* bulletin = bulletin_of(disk_of(context), file);
  // Only an open bulletin becomes finished; a discarded one stays discarded, and the commit will
  // not place it.
  if (bulletin != nullptr && bulletin->state == MemoryBulletinState::kOpen) {
    bulletin->state = MemoryBulletinState::kFinished;
  }
  return true;
}

// The finished bulletins become the files at their paths, all of them or none: a bulletin that
// is not finished, or no room left in the table, fails before any is placed.
bool memory_commit_bulletins(void* context, std::span<BulletinFile* const> files,
                             std::size_t& first_failed) {
  MemoryFileSystem& disk = disk_of(context);
  // Counts down as new paths claim entries; a replaced file needs none. With one entry free and
  // two finished bulletins for new paths, the first takes it to 0 and the second fails with
  // first_failed = 1, before anything is placed.
  std::size_t free_entries = disk.files.size() - disk.file_count;
  for (std::size_t index = 0; index < files.size(); ++index) {
    MemoryBulletin* bulletin = bulletin_of(disk, *files[index]);
    if (bulletin == nullptr) continue;  // not a file: nothing to place
    bool placeable = bulletin->state == MemoryBulletinState::kFinished;
    if (placeable && find_memory_file(disk, bulletin->path.view()) == nullptr) {
      placeable = free_entries > 0;
      if (placeable) --free_entries;
    }
    if (!placeable) {
      first_failed = index;
      for (BulletinFile* file : files) file->kind = BulletinKind::kNone;
      return false;
    }
  }
  // The result of add_memory_file is not checked: the loop above has already set aside an entry
  // for each new path.
  for (BulletinFile* file : files) {
    MemoryBulletin* bulletin = bulletin_of(disk, *file);
    if (bulletin != nullptr) {
      // A finished bulletin that never got a stream is placed as an empty file.
      const std::string_view bytes =
          bulletin->stream != nullptr ? memory_contents(*bulletin->stream) : std::string_view();
      add_memory_file(disk, bulletin->path.view(), bytes);
      bulletin->state = MemoryBulletinState::kCommitted;
    }
    // Cleared only after the slot has been used, since bulletin_of finds nothing once the kind is
    // not kFile.
    file->kind = BulletinKind::kNone;
  }
  return true;
}

void memory_discard_bulletin(void* context, BulletinFile& file) {
  MemoryBulletin* bulletin = bulletin_of(disk_of(context), file);
  if (bulletin != nullptr && bulletin->state != MemoryBulletinState::kCommitted) {
    bulletin->state = MemoryBulletinState::kDiscarded;
  }
  // Comes last because bulletin_of needs the kind and fd that the reset may clear.
  reset_bulletin_file(file);
}

}  // namespace

// An existing path is overwritten in place, even in a full table; false is returned only when a
// new path finds no free entry.
bool add_memory_file(MemoryFileSystem& disk, std::string_view path, std::span<const char> bytes,
                     MemoryFileKind kind) {
  std::size_t index = index_of(disk, path);
  if (index == disk.files.size()) {
    if (disk.file_count == disk.files.size()) return false;
    index = disk.file_count++;
  }
  MemoryFile& file = disk.files[index];
  file.path.assign(path);
  file.bytes = bytes;
  file.kind = kind;
  return true;
}

const MemoryFile* find_memory_file(const MemoryFileSystem& disk, std::string_view path) {
  const std::size_t index = index_of(disk, path);
  return index < disk.file_count ? &disk.files[index] : nullptr;
}

// The table holds a pointer to disk, which must outlive every use of the table and its copies.
FileSystem memory_file_system(MemoryFileSystem& disk) {
  return FileSystem{&disk,
                    memory_open_input,
                    memory_identity_of_input,
                    memory_create_bulletin,
                    memory_attach_bulletin_stream,
                    memory_finish_bulletin,
                    memory_commit_bulletins,
                    memory_discard_bulletin};
}

}  // namespace korven::platform
