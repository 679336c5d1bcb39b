// The drives of a DOS board run in DOSBox, from its configuration file as DOSBox reads it: the
// MOUNT commands and drive changes of the [autoexec] section, the serial ports of [serial].
#pragma once

#include <cstddef>
#include <string_view>

#include "dos/dos_path.h"

namespace korven::dos {

// What a line told beyond the drives: a fault DOSBox refuses to start with, or a note for the
// sysop.
enum class DosboxNote {
  kNone,
  kAlreadyMounted,    // MOUNT of a drive mounted already: DOSBox keeps the first
  kFolderMissing,     // MOUNT of a folder that is not there or not a folder: nothing mounted
  kFolderTooLong,     // MOUNT of a folder that does not fit a HostPath: nothing mounted
  kByteOrderMark,     // a UTF-8 byte order mark hides the [autoexec] header of the first line
  kOverlay,           // fault: MOUNT -t overlay, which this DOSBox does not know
  kAutoexecOverflow,  // fault: [autoexec] holds more than DOSBox's autoexec can
};

bool is_fault(DosboxNote note);

// DOSBox's autoexec holds the commands of [autoexec], each blank-trimmed with a CR LF, up to
// this many bytes; "#" comments and empty lines do not count.
inline constexpr std::size_t kAutoexecCapacity = 4067;

// Whether a MOUNT folder is a folder that is there (context is folder_context); null takes
// every folder as given.
using FolderCheck = bool (*)(void* context, const char* folder);

// Where the reading of a configuration stands between lines.
struct DosboxReading {
  std::string_view home;           // what "~" at the start of a MOUNT folder stands for
  FolderCheck folder_check = nullptr;
  void* folder_context = nullptr;
  bool first_line = true;
  bool in_autoexec = false;
  bool in_serial = false;
  bool in_dos = false;
  std::size_t autoexec_bytes = 0;
  std::size_t mounts = 0;          // MOUNT commands taken
  std::size_t refused_mounts = 0;  // MOUNT commands that mounted nothing
  DosboxNote fault = DosboxNote::kNone;  // the first fault met
  char note_drive = 0;             // the drive of the last note
  HostPath folder;       // the folder of the last MOUNT, "~" expanded
};

// Takes one line, without or with its line end (CR LF or LF); dropped is how many more bytes the
// line had that the reader could not keep. Section headers "[name]" choose the section, any
// case; "serialN=disabled" in [serial] takes COMN's device away, any other value gives it. In
// every [autoexec] section, a line "MOUNT X DIR" (any case, "@" before it allowed, "X" or "X:")
// maps drive X to DIR unless X is mounted already, and "MOUNT -U X" unmounts it; a line "X:"
// makes a mounted X the current drive. Words are split at blanks and tabs outside double quotes;
// the quotes are removed, so "C:\Program Files\bbs" or "/srv/my board" stay one word. Options
// ("-t cdrom", "-freesize N", "-label NAME", "-size S", "-usecd N" with their values; flags such
// as "-ioctl") may stand anywhere in the command. Lines starting with "#" (in every section, as
// DOSBox reads them), "REM" and ":" are comments; IMGMOUNT and every other command are passed
// over. "~" or "~/" at the start of DIR is the home folder; otherwise DIR is kept as written:
// DOSBox takes a relative DIR from the folder it was started in, and the caller decides what it
// is relative to here.
DosboxNote read_dosbox_line(DosboxReading& reading, std::string_view line,
                            DriveTable& drives, std::size_t dropped = 0);

}  // namespace korven::dos
