// The paths of a DOS board's settings file, read on the host that serves the board's drives as
// folders (as DOSBox does): C:\BBS\CALLERS.LOG becomes /srv/bbs/callers.log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos/dos_name.h"
#include "platform/fixed_text.h"
#include "platform/host_files.h"

namespace korven::dos {

inline constexpr std::size_t kHostPathCapacity = 4095;  // PATH_MAX of Linux, less its NUL
using HostPath = FixedText<kHostPathCapacity>;

inline constexpr std::size_t kDriveCount = 26;  // A: to Z:

inline constexpr std::size_t kDosPathCapacity = 79;  // DOSBox's 80 bytes, less its NUL
using DosPathText = FixedText<kDosPathCapacity>;

// The host folder of each drive A: to Z:; an empty folder is a drive that is not mapped. Each
// drive's current folder is a DOS path from its root, without the drive and the leading "\"
// ("BBS\NODE1"; empty for the root), as DOSBox keeps it. The current drive is the one a rooted
// path without a drive ("\BBS\LOG") is on; 0 for none.
struct DriveTable {
  std::array<HostPath, kDriveCount> folders;
  std::array<DosPathText, kDriveCount> current_folders;
  char current_drive = 0;
  DosDevices devices;
};

// The place of a drive letter (either case) among A: to Z:; kDriveCount for any other byte.
std::size_t drive_index(char letter);

// Maps drive letter (either case) to folder, replacing an earlier mapping of that drive, at its
// root. False, and nothing changed, for a letter outside A to Z, an empty folder or one that
// does not fit.
bool map_drive(DriveTable& drives, char letter, std::string_view folder);
void unmap_drive(DriveTable& drives, char letter);
// The folder of a drive letter (either case); empty when it is not mapped.
std::string_view drive_folder(const DriveTable& drives, char letter);

enum class DosPathResult {
  kMapped,
  kDriveNotMapped,  // X: names a drive without a folder, or a rooted path has no drive
  kFolderMissing,   // a folder on the way does not exist, is a file or cannot be read
  kTooLong,         // the host path does not fit in a HostPath
  kNotDosName,      // a name DOS cannot write ("TIMES.ANS.", "A;B", "*.ANS")
  kHighByte,        // a byte 0x80-0xFF that DOSBox's file calls refuse
  kDevice,          // a DOS device other than NUL (CON, COM1, ...)
  kAmbiguous,       // two entries of a folder too large to sort have the DOS name
};

// The path DOSBox's DOS makes of a path handed to its file calls, before any folder is looked
// at. The drive is the letter of "X:" at its start (either case), else the current drive, 0
// when there is none; a path without a drive that is not rooted is relative (drive 0, names
// from the host's current folder). Blanks are dropped wherever they stand ("NEW .ANS" is
// NEW.ANS), "/" is "\", ASCII letters are put in upper case; "." is dropped and ".." drops the
// name before it as text, whether that is a folder or not ("X\NOSUCH\..\A" is X\A), "..."
// two names; at the drive's root ".." stays there, in a relative path it is counted in climbs.
// "X:NAME" starts in the drive's current folder. Each name is cut to 8.3 (dos_name_of), its
// trailing dot dropped. Refused: an empty path or one starting with a blank, a name with a
// second dot, a control byte or one of " , : ; < = > [ ] | (kNotDosName), the wildcards * and ?
// (kNotDosName: DOSBox would make them part of a host name), a byte 0x80-0xFF but 0xA0, 0xBD,
// 0xE5, 0xF6 and 0xFF (kHighByte).
struct DosFullPath {
  char drive = 0;
  std::size_t climbs = 0;
  HostPath names;  // "BBS\NODE1\CALLERS.LOG", no "\" at its start
};
DosPathResult make_dos_path(const DriveTable& drives, std::string_view dos_path,
                            DosFullPath& full);

// The host path of a DOS path as a settings file writes it, as DOSBox's file calls (open,
// create) find it: the path DOSBox makes of it (make_dos_path), on the drive's folder, each name
// found among its folder's entries by the DOS name DOSBox shows each under (next_shown_name):
// "Board Files" is BOARDF~1, "callers.log" CALLERS.LOG. Where two entries show the same name (a
// literal LONGFI~1.TXT and the alias of longfilename.TXT), the one DOSBox's search of the
// folder's sorted names meets (choose_entry). The last name may be missing: it is then the DOS
// name itself (a bulletin not made yet, created as DOSBox creates it). A last name that is a
// device (dos_device) in a folder that is there is the device: NUL gives the host's null device,
// another kDevice. A relative path starts in the host's current folder; its ".." above it climbs
// on the host, but stops at a drive's folder, DOS's root. On failure host holds the part of the
// path mapped so far.
DosPathResult map_dos_path(const DriveTable& drives, std::string_view dos_path, HostPath& host);

// ASCII letters only are folded: a-z equals A-Z, every other byte only itself.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

// Chooses among the entries of a folder, fed in the order the host lists them, the one DOSBox
// takes for the DOS name wanted. DOSBox keeps a folder's entries, "." and ".." among them,
// sorted by DOS name (bytes compared unsigned, entries of one name in listing order) and looks
// a name up by halving that list: of two entries of one name the first it meets is chosen.
struct NameChoice {
  static constexpr std::size_t kMaxTwins = 4;
  DosName wanted;
  FolderNames names;
  std::size_t entries = 0;  // entries fed
  std::array<FixedText<255>, kMaxTwins> twins;  // the entries shown as wanted, in listing order
  std::array<std::size_t, kMaxTwins> twin_entries{};  // their places in the listing
  std::size_t twin_count = 0;                          // may pass kMaxTwins
};
void consider_entry(NameChoice& choice, std::string_view entry);
enum class Choice { kNone, kChosen, kAmbiguous };
// kAmbiguous where the search cannot be followed: twins beyond kMaxTwins, or in a folder of more
// entries than FolderNames remembers.
Choice choose_entry(const NameChoice& choice, std::string_view& chosen);

}  // namespace korven::dos
