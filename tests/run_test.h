// The board of the tests of run_test.cc and run_posix_test.cc: its settings and callers log.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace korven::testing::run_board {

inline std::string settings(const std::string& log, const std::string& ansi,
                            const std::string& text, const std::string& rip,
                            const std::string& choice = "N") {
  return dos("Example Board\n" + log + "\n" + ansi + "\n" + text + "\n" + rip + "\n" + choice +
             "\n");
}

inline const std::string kExampleLog = dos(
    ">>> This callers log was started at 09:00:00 on 03/01/94\n"
    "CALLER # 1041\n"
    "Jane Roe called at 14:05:33 on 03/14/94 using Node 1\n"
    "Any other line is skipped\n"
    "CALLER # 1042\n"
    "Sysop called at 23:40:10 on 03/14/94 using Node 1 LOCAL LOG ON\n"
    "CALLER #1043\n"
    "John Doe called at 08:59:59 on 03/15/94 using Node 2\n");

// Every file in folder, for checking that a failed run leaves nothing behind.
inline std::vector<std::string> files_in(const ScratchFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace korven::testing::run_board
