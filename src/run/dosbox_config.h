// The drives of a DOS board run in DOSBox, from the MOUNT commands of the [autoexec] section of
// its configuration file.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/dos_path.h"

namespace korven::run {

// Where the reading of a configuration stands between lines.
struct DosboxReading {
  bool in_autoexec = false;
  std::size_t mounts = 0;          // MOUNT commands taken
  std::size_t refused_mounts = 0;  // MOUNT commands whose folder does not fit a HostPath
};

// Takes one line, without or with its line end (CR LF or LF). Section headers "[name]" choose the
// section, any case; in every [autoexec] section, a line "MOUNT X DIR" (any case, "@" before it
// allowed, "X" or "X:") maps drive X to DIR, replacing an earlier mount of X, and "MOUNT -U X"
// unmounts it. Words are split at blanks and tabs outside double quotes; the quotes are removed,
// so "C:\Program Files\bbs" or "/srv/my board" stay one word. Options ("-t cdrom", "-freesize N",
// "-label NAME", "-size S", "-usecd N" with their values; flags such as "-ioctl") may stand
// anywhere in the command. Lines starting with "#" (in every section, as DOSBox reads them),
// "REM" and ":" are comments; IMGMOUNT and every other command are passed over. A mount of type
// "overlay" is passed over as well: the drive keeps what it had. DIR is kept as written; DOSBox
// takes a relative DIR from the folder it was started in, and the caller decides what it is
// relative to here.
void read_dosbox_line(DosboxReading& reading, std::string_view line,
                      platform::DriveTable& drives);

}  // namespace korven::run
