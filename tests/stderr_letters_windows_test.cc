// The lines before a run on standard error, on Windows: a path the program holds in the ANSI
// code page reaches a pipe in UTF-8 (the console's case: message_line_windows_test).
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/options_test.h"

namespace korven::testing {
namespace {

TEST(StandardErrorLetters, ADosboxPathOfTheAnsiCodePageReachesAPipeInUtf8) {
  // "Börse" as the test's command line gives it to korven: in the ANSI code page.
  BOOL lossy = FALSE;
  std::array<char, 16> ansi{};
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"B\u00f6rse", -1, ansi.data(),
                          static_cast<int>(ansi.size()), nullptr, &lossy) <= 0 ||
      lossy) {
    GTEST_SKIP() << "the ANSI code page of this system has no \u00f6";
  }
  const std::string board = ansi.data();
  const std::string tail = ": No such file or directory\n";
  options_board::expect_answers({
      {{"--dosbox", board + "\\missing.conf"}, 1, "",
       "korven: cannot read DOSBox configuration 'B\xC3\xB6rse\\missing.conf'" + tail},
      {{"-C", board}, 1, "", "korven: cannot change to directory 'B\xC3\xB6rse'" + tail},
  });
}

}  // namespace
}  // namespace korven::testing
