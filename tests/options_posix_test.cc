// The program's options on a POSIX system: a folder -C may not enter, names that differ only in
// case (two files here, one on Windows), and a drive mapped onto /dev.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/options_test.h"
#include "tests/support/program_run.h"
#include "tests/support/program_run_posix.h"

namespace korven::testing {
namespace {

using options_board::ColourNameCase;
using options_board::DosBoard;
using options_board::expect_answers;
using options_board::expect_colour_file_found;
using options_board::expect_settings_paths;
using options_board::failure_screen;
using options_board::kThreeCallers;
using options_board::kTwoCallers;
using options_board::SettingsPathCase;

TEST(Options, AFolderAsTheDosboxConfigurationIsNotAReadableFile) {
  // Windows refuses to open a folder as a file, and its reason is "Permission denied".
  expect_answers({{{"--dosbox", "sub"}, 1, "",
                   "korven: cannot read DOSBox configuration 'sub': not a readable file\n"}});
}

TEST(Options, UnreadableDirectoryIsToldWithTheSystemsReason) {
  // Root enters every folder: as root korven runs as nobody, who may not.
  const std::optional<User> user =
      geteuid() == 0 ? std::optional<User>(kUserNobody) : std::nullopt;
  ScratchFolder folder;
  namespace fs = std::filesystem;
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  fs::create_directory(folder.file("locked"));
  fs::permissions(folder.file("locked"), fs::perms::none);
  const ProgramResult result = run_korven_as(user, folder.path(), {"-C", "locked"}, Streams::apart);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.error, "korven: cannot change to directory 'locked': Permission denied\n");
}

TEST(Options, SettingsPathsOfNamesThatDifferOnlyInCase) {
  const std::vector<SettingsPathCase> cases = {
      {"of two names differing in case the exact one",
       board_settings("C:\\TWINS\\callers.log", "NONE", "C:\\TWINS\\times.txt", "NONE"), {},
       {{"c/Twins/times.txt", kThreeCallers}}},
      {"of two names differing in case the first in byte order",
       board_settings("C:\\TWINS\\Callers.Log", "NONE", "C:\\TWINS\\Times.Txt", "NONE"), {},
       {{"c/Twins/TIMES.TXT", kTwoCallers}}},
  };
  expect_settings_paths(cases, true);
}

TEST(Options, TheSettingsFileIsAHostPathNeverMatchedInAnotherCase) {
  DosBoard board;
  board.folder.write("KORVEN.CFG", board_settings("C:\\BBS\\CALLERS.LOG", "C:\\T.ANS", "NONE", "NONE"));
  const ProgramResult result = run_korven(board.folder.path(), {"--drive=c:=c", "korven.cfg"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, failure_screen("korven.cfg", "Input"));
}

TEST(Options, WithoutDrivesTheColourFileIsFoundOnlyByItsOwnName) {
  expect_colour_file_found({{"korven.col", {}, false}});
}

TEST(Options, ADeviceOnAMappedDriveIsWrittenDirectly) {
  DosBoard board;
  board.folder.write("KORVEN.CFG",
                     board_settings("C:\\BBS\\CALLERS.LOG", "N:\\NULL", "C:\\T.TXT", "NONE"));
  const ProgramResult result =
      run_korven(board.folder.path(), {"--drive", "C:=c", "--drive", "n:=/dev"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(board.folder.read("c/T.TXT").find(kTwoCallers), std::string::npos);
  EXPECT_FALSE(board.folder.exists("c/NULL"));
}

}  // namespace
}  // namespace korven::testing
