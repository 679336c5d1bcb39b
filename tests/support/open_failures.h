// A run that cannot open one of its files, as one table. Each row runs on the memory file system
// where that shows it (src/run/run_early_end_test.cc), and against the binary where the binary
// shows what the memory file system cannot: the kernel's own errors, real folders, links and
// modes, the command line, the exit code and screen as a sysop sees them (tests/run_test.cc).
// Both levels set up the same board: CALLERS.LOG (the example log), T.ANS ("old ansi"),
// READONLY (a read-only file, "old") and the folder "folder". No row may replace a bulletin or
// leave anything beside them.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/program_run.h"
#include "tests/support/screens.h"

namespace korven::testing {

enum class Levels : unsigned char { kMemory = 1, kBinary = 2, kBoth = 3 };

struct OpenFailure {
  const char* name;
  std::string settings_file;           // "" for none
  std::vector<std::string> arguments;  // the command line's: the settings path, if any
  std::string screen;
  Levels levels;
  std::size_t bulletins_opened;  // on the memory level: the bulletins opened before it ended
  const char* binary_shows;      // what the binary shows that the memory level cannot
};

inline const std::vector<OpenFailure>& open_failures() {
  const auto opening = [](const std::string& path, const char* kind) {
    return failure_screen("Opening", path, kind);
  };
  static const std::vector<OpenFailure> rows = {
      {"NoSettingsFile", "", {}, opening("KORVEN.CFG", "Input"), Levels::kBoth, 0,
       "the kernel's error for a file that is not there, the exit code"},
      {"ArgumentNamesAMissingFile", board_settings("CALLERS.LOG", "T.ANS", "NONE", "NONE"),
       {"other.cfg"}, opening("other.cfg", "Input"), Levels::kBoth, 0,
       "the settings path as the command line gives it"},
      {"SettingsPathIsAFolder", "", {"folder"}, opening("folder", "Input"), Levels::kBoth, 0,
       "a real folder, which a POSIX kernel opens for reading"},
      {"EmptySettingsFile", "\r\n", {}, opening("", "Input"), Levels::kBoth, 0,
       "the kernel's error for an empty path"},
      {"CallersLogNone", board_settings("NONE", "T.ANS", "T.TXT", "T.RIP"), {}, kBanner,
       Levels::kMemory, 0, ""},
      {"MissingCallersLog", board_settings("NOLOG", "T.ANS", "NONE", "NONE"), {},
       opening("NOLOG", "Input"), Levels::kMemory, 0, ""},
      {"LowerCaseNoneIsAPath", board_settings("none", "NONE", "NONE", "NONE"), {},
       opening("none", "Input"), Levels::kMemory, 0, ""},
      {"CallersLogIsAFolder", board_settings("folder", "T.ANS", "NONE", "NONE"), {},
       opening("folder", "Input"), Levels::kBoth, 0, "a real folder"},
      {"TwoLinesOnly", dos("Board\nCALLERS.LOG\n"), {}, opening("", "Output"), Levels::kBoth, 0,
       "the kernel's error for an empty bulletin path"},
      {"BulletinInAMissingFolder", board_settings("CALLERS.LOG", "T.ANS", "missing/T.TXT", "T.RIP"),
       {}, opening("missing/T.TXT", "Output"), Levels::kBoth, 1,
       "the kernel's error for a folder that is not there"},
      {"TwentyCharacterPath", board_settings("CALLERS.LOG", "NONE", "NONE", "missing/abcdefghijkl"),
       {}, opening("missing/abcdefghijkl", "Output"), Levels::kMemory, 0, ""},
      {"BulletinIsAFolder", board_settings("CALLERS.LOG", "T.ANS", "folder", "T.RIP"), {},
       opening("folder", "Output"), Levels::kBoth, 1, "a real folder"},
      {"ReadOnlyBulletin", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "READONLY"), {},
       opening("READONLY", "Output"), Levels::kBoth, 2,
       "a real mode, refused also to root, who could write it"},
      {"BulletinIsTheCallersLog", board_settings("CALLERS.LOG", "T.ANS", "CALLERS.LOG", "T.RIP"),
       {}, opening("CALLERS.LOG", "Output"), Levels::kMemory, 1, ""},
      {"BulletinIsTheCallersLogByAnotherPath",
       board_settings("CALLERS.LOG", "NONE", "NONE", "./CALLERS.LOG"), {},
       opening("./CALLERS.LOG", "Output"), Levels::kBinary, 0,
       "the identity of an open file on the disk, by another path to it"},
      {"BulletinIsTheSettingsFile", board_settings("CALLERS.LOG", "T.ANS", "KORVEN.CFG", "T.RIP"),
       {}, opening("KORVEN.CFG", "Output"), Levels::kMemory, 1, ""},
      {"SameBulletinTwice", board_settings("CALLERS.LOG", "T.ANS", "NONE", "T.ANS"), {},
       opening("T.ANS", "Output"), Levels::kMemory, 1, ""},
      {"SameBulletinTwiceByAnotherPath",
       board_settings("CALLERS.LOG", "T.ANS", "NONE", "folder/../T.ANS"), {},
       opening("folder/../T.ANS", "Output"), Levels::kBinary, 0,
       "an existing file by another path, through a real folder"},
      {"OneNewBulletinTwice", board_settings("CALLERS.LOG", "NONE", "T.TXT", "T.TXT"), {},
       opening("T.TXT", "Output"), Levels::kMemory, 1, ""},
      {"TextAndRipAreOneNewFile", board_settings("CALLERS.LOG", "NONE", "T.TXT", "folder/../T.TXT"),
       {}, opening("folder/../T.TXT", "Output"), Levels::kBinary, 0,
       "the place of a file not there yet, by another path through a real folder"},
      {"BulletinIsTheColourFileNotThereYet",
       board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "KORVEN.COL"), {},
       opening("KORVEN.COL", "Output"), Levels::kBoth, 2,
       "the place of a file not there yet, as the disk compares names"},
  };
  return rows;
}

// The rows that run at a level.
inline std::vector<OpenFailure> open_failures_at(Levels level) {
  std::vector<OpenFailure> rows;
  for (const OpenFailure& row : open_failures()) {
    if ((static_cast<unsigned>(row.levels) & static_cast<unsigned>(level)) != 0) {
      rows.push_back(row);
    }
  }
  return rows;
}

inline void PrintTo(const OpenFailure& row, std::ostream* out) { *out << row.name; }

}  // namespace korven::testing
