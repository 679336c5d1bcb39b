// The paths of a DOS board's settings file, read on the host that serves the board's drives as
// folders (as DOSBox does): C:\BBS\CALLERS.LOG becomes /srv/bbs/callers.log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos_name.h"
#include "platform/fixed_text.h"

namespace korven::platform {

inline constexpr std::size_t kHostPathCapacity = 4095;  // PATH_MAX of Linux, less its NUL
using HostPath = FixedText<kHostPathCapacity>;

inline constexpr std::size_t kDriveCount = 26;  // A: to Z:

// The host folder of each drive A: to Z:; an empty folder is a drive that is not mapped. The
// current drive is the one a rooted path without a drive ("\BBS\LOG") is on; 0 for none.
struct DriveTable {
  std::array<HostPath, kDriveCount> folders;
  char current_drive = 0;
  SerialPorts serial;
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
  kNotDosName,      // a name DOS cannot write ("TIMES.ANS.", "NEW .ANS")
  kDevice,          // a DOS device other than NUL (CON, COM1, ...)
};

// The host path of a DOS path as a settings file writes it, as DOSBox finds it. "X:" at its
// start is the drive's folder; a rooted path without one is on the current drive; "\" and "/"
// both separate names. Each name is cut to 8.3 and put in upper case (dos_name_of) and found
// among its folder's entries by the DOS name DOSBox shows each under (next_shown_name): "Board
// Files" is BOARDF~1, "callers.log" CALLERS.LOG. The last name may be missing: it is then the
// DOS name itself (a bulletin not made yet, created as DOSBox creates it). A last name that is
// NUL gives the host's null device. "." is skipped and ".." goes up one folder, but never above
// the drive's folder, as DOS stops at the root. "C:NAME" is taken as "C:\NAME". A path without a
// drive is relative to the current folder, where ".." may leave it as on the host. On failure
// host holds the part of the path mapped so far.
DosPathResult map_dos_path(const DriveTable& drives, std::string_view dos_path, HostPath& host);

// ASCII letters only are folded: a-z equals A-Z, every other byte only itself.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

// Chooses among the entries of a folder, fed in the order the host lists them, the one DOSBox
// shows under the DOS name wanted.
struct NameChoice {
  DosName wanted;
  FolderNames names;
  FixedText<255> chosen;
  bool found = false;
};
void consider_entry(NameChoice& choice, std::string_view entry);

// Operating system part, in dos_path_posix.cc (and its Windows realisation).
// Calls visit for every entry of folder except "." and ".."; false if the folder cannot be read.
using FolderEntryVisitor = void (*)(void* context, std::string_view entry);
bool list_folder(const char* folder, FolderEntryVisitor visit, void* context);

// The host's device that takes every byte written and reads as empty (NUL).
extern const char* const kNullDevicePath;

enum class HostFileKind { kMissing, kFolder, kRegular, kOther };
// What path names on the host, following links; size is set for a regular file.
HostFileKind host_file_kind(const char* path, std::uint64_t& size);

}  // namespace korven::platform
