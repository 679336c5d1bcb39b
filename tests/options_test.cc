// The program's options as a sysop uses them: answers before any run, -C, and the paths of a DOS
// board's settings file read on the host (--drive, --dosbox).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run/command_line.h"
#include "tests/options_test.h"
#include "tests/support/program_run.h"
#include "tests/support/screens.h"

namespace korven::testing {
namespace {

using options_board::AnswerCase;
using options_board::colour_file_with_header;
using options_board::ColourNameCase;
using options_board::contents_of;
using options_board::DosBoard;
using options_board::expect_answers;
using options_board::expect_colour_file_found;
using options_board::expect_settings_paths;
using options_board::failure_screen;
using options_board::hint;
using options_board::kLog;
using options_board::kProgressScreen;
using options_board::kTwoCallers;
using options_board::SettingsPathCase;

TEST(Options, AnswersBeforeTheRunShowNoBannerAndTouchNoFile) {
  // A folder as the DOSBox configuration: options_posix_test (Windows gives its own reason).
  const std::string usage(run::kUsageText);
  const std::vector<AnswerCase> cases = {
      {{"--help"}, 0, usage, ""},
      {{"--he"}, 0, usage, ""},
      {{"--help", "--nonsense"}, 0, usage, ""},
      {{"--days", "7", "--help", "KORVEN.CFG"}, 0, usage, ""},
      {{"--version"}, 0, "korven 2.00\n", ""},
      {{"--v"}, 0, "korven 2.00\n", ""},
      {{"--nonsense"}, 1, "", hint("unrecognized option '--nonsense'")},
      {{"--d", "7"}, 1, "", hint("option '--d' is ambiguous")},
      {{"-x", "KORVEN.CFG"}, 1, "", hint("invalid option -- 'x'")},
      {{"--help=yes"}, 1, "", hint("option '--help' doesn't allow an argument")},
      {{"--days", "0"}, 1, "", hint("invalid number of days '0' for '--days' (1 to 3653)")},
      {{"--days=3654"}, 1, "", hint("invalid number of days '3654' for '--days' (1 to 3653)")},
      {{"--days"}, 1, "", hint("option '--days' requires an argument")},
      {{"--drive", "C=/srv"}, 1, "",
       hint("invalid drive 'C=/srv' for '--drive', expected X:=DIR")},
      {{"-C"}, 1, "", hint("option requires an argument -- 'C'")},
      {{"-C", "missing"}, 1, "",
       "korven: cannot change to directory 'missing': No such file or directory\n"},
      {{"-C", "sub", "-C", "sub"}, 1, "",
       "korven: cannot change to directory 'sub': No such file or directory\n"},
      {{"-C", "a-file"}, 1, "", "korven: cannot change to directory 'a-file': Not a directory\n"},
      {{"--dosbox", "missing.conf"}, 1, "",
       "korven: cannot read DOSBox configuration 'missing.conf': No such file or directory\n"},
      {{"-C", "sub", "--dosbox", "a-file"}, 1, "",
       "korven: cannot read DOSBox configuration 'a-file': No such file or directory\n"},
  };
  expect_answers(cases);
}

TEST(Options, DirectoryChangesComeFirstAndEachFromTheOneBefore) {
  struct Case {
    std::vector<std::string> arguments;  // "@" stands for the scratch folder's path
    std::string board;                   // where the run's files are
  };
  const std::vector<Case> cases = {
      {{"-C", "one"}, "one"},
      {{"-Cone"}, "one"},
      {{"--directory=one", "-C", "two"}, "one/two"},
      {{"-C", "one/two", "-C", ".."}, "one"},
      {{"--directory", "@/one/two"}, "one/two"},
      {{"-C", "one", "--", "../one/KORVEN.CFG"}, "one"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.file("one/two"));
    for (const char* board : {"one", "one/two"}) {
      folder.write(std::string(board) + "/KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "NONE", "NONE"));
      folder.write(std::string(board) + "/CALLERS.LOG", kLog);
    }
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      if (argument.starts_with("@")) argument = folder.path() + argument.substr(1);
    }
    const ProgramResult result = run_korven(folder.path(), arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(result.exit_code, 0) << shown << result.output;
    EXPECT_EQ(result.output, kProgressScreen) << shown;
    for (const char* board : {"one", "one/two"}) {
      EXPECT_EQ(folder.exists(std::string(board) + "/T.ANS"), c.board == board) << shown;
    }
  }
}

TEST(Options, DaysThatCoverTheWholeLogChangeNoBulletin) {
  ScratchFolder plain;
  plain.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP"));
  plain.write("CALLERS.LOG", kLog);
  ASSERT_EQ(run_korven(plain.path(), {}).exit_code, 0);
  for (const char* days : {"2", "7", "3653"}) {
    ScratchFolder folder;
    folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP"));
    folder.write("CALLERS.LOG", kLog);
    const ProgramResult result = run_korven(folder.path(), {"--days", days});
    EXPECT_EQ(result.exit_code, 0) << days;
    EXPECT_EQ(result.output, kProgressScreen) << days;
    for (const char* name : {"T.ANS", "T.TXT", "T.RIP"}) {
      EXPECT_EQ(folder.read(name), plain.read(name)) << days << " " << name;
    }
  }
}

TEST(Options, SettingsPathsAreDosPathsOnTheGivenDrives) {
  // Names that differ only in case: options_posix_test (one file on Windows).
  const std::vector<SettingsPathCase> cases = {
      {"names in another case",
       board_settings("c:\\bbs\\callers.log", "C:/Bbs/BULLETINS/times.ans", "NONE", "NONE"), {},
       {{"c/BBS/Bulletins/TIMES.ANS", kTwoCallers}}},
      {"a new bulletin keeps its name as written",
       board_settings("C:\\BBS\\CALLERS.LOG", "C:\\bbs\\bulletins\\New.Ans", "C:\\BBS\\Day.txt", "c:\\Bbs\\\\.\\NEW.RIP"),
       {},
       {{"c/BBS/Bulletins/New.Ans", kTwoCallers},
        {"c/BBS/Day.txt", kTwoCallers},
        {"c/BBS/NEW.RIP", "!|"}}},
      {"relative to the current folder",
       board_settings("C\\BBS\\CALLERS.LOG", "c/bbs/../BBS/BULLETINS/TIMES.ANS", "NONE", "NONE"), {},
       {{"c/BBS/Bulletins/TIMES.ANS", kTwoCallers}}},
      {"relative after -C",
       board_settings("Bbs\\Callers.Log", "BBS\\T.ANS", "NONE", "NONE"), {"-C", "c", "../KORVEN.CFG"},
       {{"c/BBS/T.ANS", kTwoCallers}}},
      {"\"..\" stops at the drive's folder",
       board_settings("C:\\..\\..\\BBS\\CALLERS.LOG", "C:\\..\\T.ANS", "NONE", "NONE"), {},
       {{"c/T.ANS", kTwoCallers}}},
      {"a later drive of the same letter wins",
       board_settings("D:\\CALLERS.LOG", "D:\\T.ANS", "NONE", "NONE"),
       {"--drive", "d:=c", "--drive", "D:=c/BBS"},
       {{"c/BBS/T.ANS", kTwoCallers}}},
  };
  expect_settings_paths(cases, false);
}

TEST(Options, DosPathsThatCannotBeOpenedShowThePathAsWrittenAndChangeNothing) {
  struct Case {
    std::string settings;
    std::string screen;
  };
  const std::vector<Case> cases = {
      {board_settings("D:\\CALLERS.LOG", "C:\\T.ANS", "NONE", "NONE"),
       failure_screen("D:\\CALLERS.LOG", "Input")},
      {board_settings("\\BBS\\CALLERS.LOG", "C:\\T.ANS", "NONE", "NONE"),
       failure_screen("\\BBS\\CALLERS.LOG", "Input")},
      {board_settings("C:\\BBS\\MISSING.LOG", "C:\\T.ANS", "NONE", "NONE"),
       failure_screen("C:\\BBS\\MISSING.LOG", "Input")},
      {board_settings("CALLERS.LOG", "NONE", "NONE", "NONE"), failure_screen("CALLERS.LOG", "Input")},
      {board_settings("C:\\BBS\\CALLERS.LOG", "c:\\bbs\\bulletins\\times.ans", "d:\\T.TXT", "NONE"),
       failure_screen("d:\\T.TXT", "Output")},
      {board_settings("C:\\BBS\\CALLERS.LOG", "C:\\BBS\\BULLETINS\\TIMES.ANS", "NONE", "C:\\NO\\WHERE.RIP"),
       failure_screen("C:\\NO\\WHERE.RIP", "Output")},
      // The callers log under another spelling is still the callers log.
      {board_settings("C:\\BBS\\CALLERS.LOG", "c:/bbs/callers.log", "NONE", "NONE"),
       failure_screen("c:/bbs/callers.log", "Output")},
      {board_settings("C:\\BBS\\CALLERS.LOG", "c:\\bbs\\bulletins\\times.ans", "NONE", "C:\\BBS\\Bulletins\\Times.Ans"),
       failure_screen("C:\\BBS\\Bulletins\\Times.Ans", "Output")},
  };
  for (const Case& c : cases) {
    DosBoard board;
    board.folder.write("KORVEN.CFG", c.settings);
    const std::map<std::string, std::string> before = contents_of(board.folder);
    const ProgramResult result = run_korven(board.folder.path(), {"--drive=c:=c"});
    EXPECT_EQ(result.exit_code, 1) << c.settings;
    EXPECT_EQ(result.output, c.screen) << c.settings;
    EXPECT_EQ(contents_of(board.folder), before) << c.settings;
  }
  // The settings file in another case: options_posix_test (one file on Windows).
}

TEST(Options, TheColourFileFoundInAnotherCaseIsNoBulletin) {
  for (const char* bulletin : {"Korven.Col", "./KORVEN.col"}) {
    DosBoard board;
    board.folder.write("korven.col", colour_file_with_header("Mine"));
    board.folder.write("KORVEN.CFG", board_settings("C:\\BBS\\CALLERS.LOG", "NONE", "NONE", bulletin));
    const std::map<std::string, std::string> before = contents_of(board.folder);
    const ProgramResult result = run_korven(board.folder.path(), {"--drive", "C:=c"});
    EXPECT_EQ(result.exit_code, 1) << bulletin;
    EXPECT_EQ(result.output, failure_screen(bulletin, "Output")) << bulletin;
    EXPECT_EQ(contents_of(board.folder), before) << bulletin;
  }
}

TEST(Options, TheColourFileIsFoundInAnyCaseOnlyWithDrives) {
  // Without drives only its own name: options_posix_test (one file in any case on Windows).
  expect_colour_file_found({
      {"KORVEN.COL", {}, true},
      {"korven.col", {"--drive", "C:=c"}, true},
      {"Korven.Col", {"--drive", "C:=c"}, true},
      {"KORVEN.COL", {"--drive", "C:=c"}, true},
  });
}

TEST(Options, DrivesFromADosboxConfiguration) {
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> arguments;  // after --dosbox dosbox.conf
    const char* drive_c;                 // the folder the bulletin is found in; null: a failure
  };
  const std::vector<Case> cases = {
      {"a plain mount", "[autoexec]\nmount c c\n", {}, "c"},
      {"a quoted folder with a blank, options and CR LF",
       dos("[sdl]\nfullscreen=false\n[autoexec]\n@MOUNT C: \"my board\" -t dir\nc:\n"), {},
       "my board"},
      {"comments are no mounts",
       "[autoexec]\n# mount c \"my board\"\nREM mount c \"my board\"\n:label\nmount c c\n", {},
       "c"},
      {"a mount of another section does not count",
       "[dosbox]\nmount c c\n[autoexec]\nmount d c\n", {}, nullptr},
      {"unmounted again", "[autoexec]\nmount c c\nmount -u c\n", {}, nullptr},
      {"a folder relative to the current one", "[autoexec]\nmount c ../c\n",
       {"-C", "my board", "../KORVEN.CFG"}, "c"},
      {"--drive has the last word", "[autoexec]\nmount c nowhere\n", {"--drive", "C:=c"}, "c"},
      {"no mount at all: the paths stay DOS paths", "[autoexec]\n", {}, nullptr},
  };
  for (const Case& c : cases) {
    DosBoard board;
    std::filesystem::copy(board.folder.file("c"), board.folder.file("my board"),
                          std::filesystem::copy_options::recursive);
    board.folder.write("KORVEN.CFG",
                       board_settings("C:\\BBS\\CALLERS.LOG", "C:\\BBS\\TIMES.ANS", "NONE", "NONE"));
    board.folder.write("dosbox.conf", c.config);
    std::vector<std::string> arguments = {"--dosbox", board.folder.file("dosbox.conf")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::map<std::string, std::string> expected = contents_of(board.folder);
    const ProgramResult result = run_korven(board.folder.path(), arguments);
    if (c.drive_c != nullptr) {
      EXPECT_EQ(result.exit_code, 0) << c.name << "\n" << result.output;
      const std::string bulletin = std::string(c.drive_c) + "/BBS/TIMES.ANS";
      EXPECT_NE(board.folder.read(bulletin).find(kTwoCallers), std::string::npos) << c.name;
      expected[bulletin] = board.folder.read(bulletin);
    } else {
      EXPECT_EQ(result.exit_code, 1) << c.name;
      EXPECT_EQ(result.output, failure_screen("C:\\BBS\\CALLERS.LOG", "Input")) << c.name;
    }
    EXPECT_EQ(contents_of(board.folder), expected) << c.name;
  }
}

}  // namespace
}  // namespace korven::testing
