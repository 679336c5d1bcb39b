// The files of a DOS board seen from the host: every path handed to open_input or
// create_bulletin is a DOS path, mapped through the drive table (map_dos_path) and then opened
// on the file system below. A path that does not map cannot be opened. The checks that make a
// bulletin safe (links, devices, files held by the run, all-or-nothing replacement) are those of
// the file system below, done on the mapped path.
#pragma once

#include <array>
#include <cstddef>

#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace korven::platform {

// The most guarded paths a bulletin is created with (the colour file).
inline constexpr std::size_t kMaxGuardedPaths = 2;

struct DosFileSystem {
  const FileSystem* host = nullptr;
  const DriveTable* drives = nullptr;
  HostPath mapped;  // the last path mapped; the file system below keeps its own copy
  DosPathResult last_result = DosPathResult::kMapped;  // how mapping it ended
  // The guarded paths of the bulletin being created, DOS paths like the others: mapped where
  // they map, else as given.
  std::array<HostPath, kMaxGuardedPaths> guarded_mapped;
  std::array<const char*, kMaxGuardedPaths> guarded_paths{};
};

// Operations on dos; it, its host and its drives must outlive their use.
FileSystem dos_file_system(DosFileSystem& dos);

}  // namespace korven::platform
