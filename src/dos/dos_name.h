// The names of files as a DOS program in DOSBox writes them and as DOSBox shows a host folder's
// entries to it: 8.3 names in upper case, devices, and the NAME~N aliases of longer host names.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/fixed_text.h"

namespace korven::dos {

using DosName = FixedText<12>;  // "FILENAME.EXT"

// The name DOS makes of a name written in a path: ASCII letters in upper case, the part before
// the dot cut to 8 bytes and the part after it to 3 ("LongFileName.txt" is "LONGFILE.TXT"), a
// trailing dot dropped ("E." is "E"). False for what DOS cannot name: an empty name, a second
// dot, a blank, a control byte or one of "*+,/:;<=>?[\]| (DOSBox lets "+" through).
bool dos_name_of(std::string_view written, DosName& name);

// The devices a DOSBox configuration gives or takes away, DOSBox's defaults: COM1 to COM4 are
// devices only while their serial port is not disabled, EMMXXXX0 while expanded memory is on.
struct DosDevices {
  std::array<bool, 4> serial{true, true, false, false};
  bool ems = true;
};

enum class DosDevice { kNone, kNul, kOther };

// The device a DOS name (as dos_name_of makes it) stands for in any folder, whatever its
// extension: NUL; CON, PRN (LPT1), LPT1, COM1 to COM4 whose port is enabled, AUX while COM1 is
// (AUX is COM1), EMMXXXX0 while expanded memory is on. LPT2, LPT3 and CLOCK$ are plain files in
// DOSBox.
DosDevice dos_device(const DosName& name, const DosDevices& devices);

// The entries of a host folder in the order the host lists them, and the DOS name DOSBox shows
// each under: its name in upper case when that is an 8.3 name no earlier entry shows; otherwise
// an alias of the first letters, "~" and a number one above the highest of the earlier aliases
// those letters begin, then the last extension ("My Board Files" is MYBOAR~1, "a.tar.gz"
// A~1.GZ). Blanks are left out of the alias; a trailing dot is dropped, so that of "log" and
// "Log." listed in that order the second is LOG~1. Remembers the first kMaxRemembered entries; a
// folder with more gets the later aliases numbered from those alone.
struct FolderNames {
  static constexpr std::size_t kMaxRemembered = 1024;
  struct Shown {
    DosName name;
    std::size_t tilde = 0;  // where "~" stands in an alias; 0 for a plain name
    unsigned number = 0;    // the alias's number; 0 for a plain name
  };
  std::array<Shown, kMaxRemembered> shown{};
  std::size_t count = 0;
};

// The DOS name the next entry of the folder is shown under; it is remembered for the next ones.
DosName next_shown_name(FolderNames& folder, std::string_view entry);

}  // namespace korven::dos
