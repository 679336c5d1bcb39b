// The paths of a DOS board's settings file, read on the host that serves the board's drives as
// folders (as DOSBox does): C:\BBS\CALLERS.LOG becomes /srv/bbs/callers.log.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/fixed_text.h"

namespace korven::platform {

inline constexpr std::size_t kHostPathCapacity = 4095;  // PATH_MAX of Linux, less its NUL
using HostPath = FixedText<kHostPathCapacity>;

inline constexpr std::size_t kDriveCount = 26;  // A: to Z:

// The host folder of each drive A: to Z:; an empty folder is a drive that is not mapped.
struct DriveTable {
  std::array<HostPath, kDriveCount> folders;
};

// The place of a drive letter (either case) among A: to Z:; kDriveCount for any other byte.
std::size_t drive_index(char letter);

// Maps drive letter (either case) to folder, replacing an earlier mapping of that drive. False,
// and nothing changed, for a letter outside A to Z, an empty folder or one that does not fit.
bool map_drive(DriveTable& drives, char letter, std::string_view folder);
void unmap_drive(DriveTable& drives, char letter);
bool any_drive_mapped(const DriveTable& drives);
// The folder of a drive letter (either case); empty when it is not mapped.
std::string_view drive_folder(const DriveTable& drives, char letter);

enum class DosPathResult {
  kMapped,
  kDriveNotMapped,  // X: names a drive without a folder, or a rooted path has no drive
  kFolderMissing,   // a folder on the way does not exist or cannot be read
  kTooLong,         // the host path does not fit in a HostPath
};

// The host path of a DOS path as a settings file writes it. "X:" at its start is the drive's
// folder; "\" and "/" both separate names; each name is found in its folder without regard to
// the case of ASCII letters (the names are code page 437, whose other letters DOS does not fold
// the same way everywhere): the exact name if it is there, else of the names that differ from
// it only in case the first in byte order. The last name may be missing and is then kept as
// written (a bulletin not made yet). "." is skipped and ".." goes up one folder, but never above
// the drive's folder, as DOS stops at the root. "C:NAME" is taken as "C:\NAME". A path without a
// drive is relative to the current folder, where ".." may leave it as on the host. A rooted path
// without a drive ("\BBS\LOG") has no drive to stand on and gives kDriveNotMapped.
DosPathResult map_dos_path(const DriveTable& drives, std::string_view dos_path, HostPath& host);

// ASCII letters only are folded: a-z equals A-Z, every other byte only itself.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

// Chooses among the entries of a folder the one that stands for a DOS name: fed each entry in
// turn, it keeps the exact name if there is one, else the first in byte order of those equal to
// the name without regard to case.
struct NameChoice {
  std::string_view wanted;
  FixedText<255> chosen;
  bool found = false;
  bool exact = false;
};
void consider_entry(NameChoice& choice, std::string_view entry);

// Operating system part, in dos_path_posix.cc (and its Windows realisation).
// Calls visit for every entry of folder except "." and ".."; false if the folder cannot be read.
using FolderEntryVisitor = void (*)(void* context, std::string_view entry);
bool list_folder(const char* folder, FolderEntryVisitor visit, void* context);

}  // namespace korven::platform
