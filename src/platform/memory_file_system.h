// A file system in memory for tests and fuzzing: named files with their bytes, folders, and
// bulletins written into memory that the caller supplies. Paths are compared as they are: no
// folder, link or case is resolved.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/file_system.h"
#include "platform/fixed_text.h"

namespace korven::platform {

enum class MemoryFileKind { kFile, kReadOnlyFile, kFolder };

struct MemoryFile {
  FixedText<255> path;
  std::span<const char> bytes;
  MemoryFileKind kind = MemoryFileKind::kFile;
};

enum class MemoryBulletinState { kOpen, kFinished, kCommitted, kDiscarded };

// One bulletin created through the file system, in the order of creation.
struct MemoryBulletin {
  FixedText<255> path;
  std::span<char> room;           // where it is written; writing more fails
  const OutStream* stream = nullptr;
  MemoryBulletinState state = MemoryBulletinState::kOpen;
};

struct MemoryFileSystem {
  std::array<MemoryFile, 8> files;
  std::size_t file_count = 0;
  std::array<std::span<char>, 3> bulletin_rooms;  // the memory of the 1st, 2nd, 3rd bulletin
  std::array<MemoryBulletin, 3> bulletins;
  std::size_t bulletin_count = 0;
  // The inputs opened, for telling which file an input stream is.
  std::array<const InputStream*, 4> opened{};
  std::array<std::size_t, 4> opened_file{};
  std::size_t opened_count = 0;
};

// Adds a file, or replaces the one of the same path; false when the table is full.
bool add_memory_file(MemoryFileSystem& disk, std::string_view path, std::span<const char> bytes,
                     MemoryFileKind kind = MemoryFileKind::kFile);
// The file at path, or null.
const MemoryFile* find_memory_file(const MemoryFileSystem& disk, std::string_view path);

// Operations on disk; it must outlive their use.
FileSystem memory_file_system(MemoryFileSystem& disk);

}  // namespace korven::platform
