// Paths too long for one row of the final screen: each message stays within 80 columns, a long
// path on a row of its own, shortened in the middle only where even that row cannot hold it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system_conventions.h"
#include "tests/support/board.h"
#include "tests/support/program_run.h"
#include "tests/support/screens.h"

namespace korven::testing {
namespace {

// A DOS path of length characters through a folder drive C: does not hold.
std::string dos_path_of(std::size_t length) {
  std::string path = "C:\\NOWHERE";
  while (path.size() + 15 <= length) path += "\\ABCDEFGH";
  return path + "\\" + std::string(length - path.size() - 5, 'P') + ".LOG";
}

std::string with_system_separators(std::string path) {
  if (platform::this_system() == platform::SystemKind::kWindows) {
    std::replace(path.begin(), path.end(), '/', '\\');
  }
  return path;
}

void expect_rows_fit(const std::string& screen) {
  std::istringstream rows(screen);
  for (std::string row; std::getline(rows, row);) {
    if (!row.empty() && row.back() == '\r') row.pop_back();
    EXPECT_LE(row.size(), 80u) << row;
  }
}

TEST(LongPaths, TheErrorLineGivesALongDosPathARowOfItsOwn) {
  struct Case {
    std::size_t length;
    std::size_t head;  // of the path shown on row 8: its first head characters, "...", the rest
    std::size_t tail;  // its last tail; 0 and 0 for the whole path (or for one row)
  };
  // "Error Opening " and " file for Input ...... Aborting!" are 46 columns.
  const std::vector<Case> cases = {
      {34, 0, 0}, {35, 0, 0}, {79, 0, 0}, {80, 0, 0}, {81, 38, 39}, {200, 38, 39},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.file("c"));
    const std::string path = dos_path_of(c.length);
    ASSERT_EQ(path.size(), c.length);
    folder.write("KORVEN.CFG", board_settings(path, "C:\\T.ANS", "NONE", "NONE"));
    const ProgramResult result = run_korven(folder.path(), {"--drive=C:=c"});
    const std::string host = "Host path tried: a folder is missing in c\n";
    std::string expected;
    if (c.length <= 34) {
      expected = kBanner + "\n\nError Opening " + path + " file for Input ...... Aborting!\n\n" + host;
    } else {
      const std::string shown =
          c.head == 0 ? path : path.substr(0, c.head) + "..." + path.substr(path.size() - c.tail);
      expected = kBanner + "\n\n" + std::string(33, ' ') + "Error Opening\n" + centred(shown) +
                 "\n" + std::string(24, ' ') + "file for Input ...... Aborting!\n\n" + host;
    }
    EXPECT_EQ(result.exit_code, 1) << c.length;
    EXPECT_EQ(result.output, expected) << c.length;
    expect_rows_fit(result.output);
  }
}

TEST(LongPaths, TheHostPathTriedHasARowOfItsOwnBelowTheErrorLine) {
  struct Case {
    std::size_t length;  // of the host path: the drive's folder, "/MISSING.LOG"
    std::size_t head;    // as above
    std::size_t tail;
  };
  // "Host path tried: " is 17 columns.
  const std::vector<Case> cases = {
      {63, 0, 0}, {64, 0, 0}, {79, 0, 0}, {80, 0, 0}, {81, 38, 39}, {200, 38, 39},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    const std::string drive(c.length - 12, 'h');
    std::filesystem::create_directories(folder.file(drive));
    folder.write("KORVEN.CFG", board_settings("C:\\MISSING.LOG", "C:\\T.ANS", "NONE", "NONE"));
    const ProgramResult result = run_korven(folder.path(), {"--drive", "C:=" + drive});
    const std::string host = with_system_separators(drive + "/MISSING.LOG");
    std::string below;
    if (c.length <= 63) {
      below = "Host path tried: " + host + "\n";
    } else if (c.head == 0) {
      below = "Host path tried:\n" + host + "\n";
    } else {
      below = "Host path tried:\n" + host.substr(0, c.head) + "..." +
              host.substr(host.size() - c.tail) + "\n";
    }
    EXPECT_EQ(result.exit_code, 1) << c.length;
    EXPECT_EQ(result.output,
              failure_screen("Opening", "C:\\MISSING.LOG", "Input") + "\n" + below)
        << c.length;
    expect_rows_fit(result.output);
  }
}

TEST(LongPaths, ARefusalBreaksAtItsBlanksAndKeepsItsWords) {
  // A settings file saved as UTF-16 at a path of 30 characters: 14 + 30 + 54 columns, its rows centred.
  ScratchFolder folder;
  const std::string name = std::string(26, 's') + ".CFG";
  folder.write(name, std::string("\xFF\xFE", 2) + std::string("B\0o\0a\0r\0d\0", 10));
  const ProgramResult result = run_korven(folder.path(), {name});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output,
            kBanner + "\n\n" + std::string(33, ' ') + "Error Reading\n" + std::string(24, ' ') +
                name + "\n" + std::string(13, ' ') +
                "file: it is UTF-16, save it as UTF-8 ...... Aborting!\n");
}

}  // namespace
}  // namespace korven::testing
