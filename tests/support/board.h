// One board for the tests: its settings file, the example callers log, and what a folder holds
// after a run.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace korven::testing {

// The six lines of a settings file, CR LF ended: the board's name, the callers log, the ANSI,
// text and RIP bulletins (NONE for none) and the local-logon choice.
inline std::string board_settings(const std::string& log, const std::string& ansi,
                                  const std::string& text, const std::string& rip,
                                  const std::string& choice = "N",
                                  const std::string& board = "Example Board") {
  return dos(board + "\n" + log + "\n" + ansi + "\n" + text + "\n" + rip + "\n" + choice + "\n");
}

// The example board's header line, started on 03/01/94.
inline const std::string kExampleHeader =
    dos(">>> This callers log was started at 09:00:00 on 03/01/94\n");

// Its records: Jane Roe at 14 on 03/14/94, the sysop's local logon at 23 that day, John Doe at 8
// on 03/15/94; between the first two a line that is no record.
inline const std::string kExampleRecords = dos(
    "CALLER # 1041\n"
    "Jane Roe called at 14:05:33 on 03/14/94 using Node 1\n"
    "Any other line is skipped\n"
    "CALLER # 1042\n"
    "Sysop called at 23:40:10 on 03/14/94 using Node 1 LOCAL LOG ON\n"
    "CALLER #1043\n"
    "John Doe called at 08:59:59 on 03/15/94 using Node 2\n");

inline const std::string kExampleLog = kExampleHeader + kExampleRecords;

// Every name in folder, sorted: for checking that a run leaves nothing behind.
inline std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace korven::testing
