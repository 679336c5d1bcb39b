// The program's options as a sysop uses them: answers before any run, -C, and the paths of a DOS
// board's settings file read on the host (--drive, --dosbox).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/system_conventions.h"
#include "run/command_line.h"
#include "run/usage_examples.h"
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

// In this table the third field holds the text for exit code 0 and the fourth the text for exit
// code 1, so an answer and a complaint never come together in one row. Options are taken from left
// to right as far as the answer goes: "--help" before "--nonsense" still prints the usage, and a
// settings file named after it is not run.
TEST(Options, AnswersBeforeTheRunShowNoBannerAndTouchNoFile) {
  // A folder as the DOSBox configuration: options_posix_test (Windows gives its own reason).
  const std::string usage =
      std::string(run::kUsageText) + std::string(run::usage_examples(platform::this_system()));
  // A shortened option works while only one name fits: "--he" and "--v" do, but "--d" could be
  // --days, --drive, --directory or --dosbox. 0 and 3654 lie one outside the accepted range of 1
  // to 3653. The second "-C sub" is looked up inside the first, where there is no such folder. In
  // the same way "a-file", which is there at the top, is missing as a configuration once "-C sub"
  // has moved the run.
  std::vector<AnswerCase> cases = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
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
      {{"--drive", "C:=nowhere"}, 1, "",
       "korven: the folder of drive C: is not a folder that is there: 'nowhere'\n"},
      {{"--drive", "d:=a-file", "KORVEN.CFG"}, 1, "",
       "korven: the folder of drive D: is not a folder that is there: 'a-file'\n"},
      // Control bytes show as '?', as on the console.
      {{"--days", "\x1b[31m"}, 1, "", hint("invalid number of days '?[31m' for '--days' (1 to 3653)")},
      {{"-C", "mis\asing\x7f"}, 1, "",
       "korven: cannot change to directory 'mis?sing?': No such file or directory\n"},
  };
  // "/?" asks for help on Windows only; elsewhere it is an ordinary absolute path, so that row
  // must stay out of the other systems' table.
  if (platform::this_system() == platform::SystemKind::kWindows) {
    cases.push_back({{"/?"}, 0, usage, ""});
  } else {
    // A path's bytes as they are (on Windows its letters: stderr_letters_windows_test).
    cases.push_back({{"--dosbox", "B\xC3\xB6rse/missing.conf"}, 1, "",
                     "korven: cannot read DOSBox configuration 'B\xC3\xB6rse/missing.conf': No "
                     "such file or directory\n"});
    // A lone 0xF6 is not valid UTF-8, unlike the two bytes of the row before. It must come back
    // unchanged, neither replaced nor dropped, since only control bytes turn into '?'.
    cases.push_back({{"--dosbox", "B\xF6rse/missing.conf"}, 1, "",
                     "korven: cannot read DOSBox configuration 'B\xF6rse/missing.conf': No such "
                     "file or directory\n"});
  }
  expect_answers(cases);
}

// Both folders hold a complete board with the same log, so the screen looks alike wherever the run
// ends up. Only the folder in which T.ANS appears tells which directory was the current one.
TEST(Options, DirectoryChangesComeFirstAndEachFromTheOneBefore) {
  struct Case {
    std::vector<std::string> arguments;  // "@" stands for the scratch folder's path
    std::string board;                   // where the run's files are
  };
  // "-C one/two -C .." ends in "one", as the second step starts where the first one led. In the
  // last row "../one/KORVEN.CFG" leads to the settings file only from inside "one", which shows
  // that the directory is changed before the file's path is used; "--" ends the options.
  const std::vector<Case> cases = {
      {{"-C", "one"}, "one"},
      {{"-Cone"}, "one"},
      {{"--directory=one", "-C", "two"}, "one/two"},
      {{"-C", "one/two", "-C", ".."}, "one"},
      {{"--directory", "@/one/two"}, "one/two"},
      {{"-C", "one", "--", "../one/KORVEN.CFG"}, "one"},
  };
  for (const Case& c : cases) {
    // A new folder for each row, or the T.ANS of an earlier row would be counted as this one's.
    ScratchFolder folder;
    std::filesystem::create_directories(folder.file("one/two"));
    for (const char* board : {"one", "one/two"}) {
      // The paths in the settings are relative, so the log is read and the bulletin written in the
      // directory the run has changed to.
      folder.write(std::string(board) + "/KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "NONE", "NONE"));
      folder.write(std::string(board) + "/CALLERS.LOG", kLog);
    }
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      // "@/one/two" becomes the scratch folder's path and "/one/two": substr(1) drops the "@" and
      // keeps the slash. The table cannot hold the full path itself, as the folder is made only
      // inside the loop.
      if (argument.starts_with("@")) argument = folder.path() + argument.substr(1);
    }
    const ProgramResult result = run_korven(folder.path(), arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(result.exit_code, 0) << shown << result.output;
    EXPECT_EQ(result.output, kProgressScreen) << shown;
    for (const char* board : {"one", "one/two"}) {
      // Comparing two truth values checks both sides at once. For a row that expects "one", T.ANS
      // must be in "one" and must not be in "one/two".
      EXPECT_EQ(folder.exists(std::string(board) + "/T.ANS"), c.board == board) << shown;
    }
  }
}

// A run without --days gives the reference, and runs with a limit that reaches past the whole log
// must give the same three bulletins byte for byte. A change to the example log that spreads it
// over more days would make the smallest limit, 2, cut callers off and break this test.
TEST(Options, DaysThatCoverTheWholeLogChangeNoBulletin) {
  ScratchFolder plain;
  plain.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP"));
  plain.write("CALLERS.LOG", kLog);
  // An assertion that ends the test, since without the reference bulletins the comparisons below
  // would mean nothing.
  ASSERT_EQ(run_korven(plain.path(), {}).exit_code, 0);
  // From the shortest limit that still covers the log to the longest one the option accepts.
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

// Existing names keep the spelling they have on the disk, so "BULLETS" leads to Bullets, while a
// new file gets capitals: New.Ans becomes NEW.ANS. Doubled separators and "." drop out of a path.
// "C\BBS" has no colon, so there C is a folder below the current one and not a drive. After "-C c"
// the drive folder "." is c itself, and so "C:=." and the relative paths meet in the same place.
TEST(Options, SettingsPathsAreDosPathsOnTheGivenDrives) {
  // Names that differ only in case: options_posix_test (one file on Windows).
  const std::vector<SettingsPathCase> cases = {
      {"names in another case",
       board_settings("c:\\bbs\\callers.log", "C:/Bbs/BULLETS/times.ans", "NONE", "NONE"), {},
       {{"c/BBS/Bullets/TIMES.ANS", kTwoCallers}}},
      {"a new bulletin gets its DOS name, as DOSBox creates it",
       board_settings("C:\\BBS\\CALLERS.LOG", "C:\\bbs\\bullets\\New.Ans", "C:\\BBS\\Day.txt",
                "c:\\Bbs\\\\.\\NEW.RIP"),
       {},
       {{"c/BBS/Bullets/NEW.ANS", kTwoCallers},
        {"c/BBS/DAY.TXT", kTwoCallers},
        {"c/BBS/NEW.RIP", "!|"}}},
      {"relative to the current folder",
       board_settings("C\\BBS\\CALLERS.LOG", "c/bbs/../BBS/BULLETS/TIMES.ANS", "NONE", "NONE"), {},
       {{"c/BBS/Bullets/TIMES.ANS", kTwoCallers}}},
      {"relative after -C",
       board_settings("Bbs\\Callers.Log", "BBS\\T.ANS", "NONE", "NONE"),
       {"-C", "c", "--drive", "C:=.", "../KORVEN.CFG"},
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

// Each row has one path that stops the run, often with good ones before it. With TIMES.ANS usable
// and d:\T.TXT not, TIMES.ANS too must be left as it was: a refused run changes no bulletin at
// all.
TEST(Options, DosPathsThatCannotBeOpenedShowThePathAsWrittenAndChangeNothing) {
  struct Case {
    std::string settings;
    std::string path;       // as the error line shows it
    std::string kind;
    std::string host_line;  // below it; the drive's folder is "c", relative
  };
  const std::string tried = "Host path tried: ";
  // The error line repeats the path as the settings spell it, while the line below gives the
  // host's spelling: "c:/bbs/callers.log" is shown so, but tried as c/BBS/CALLERS.LOG. Two
  // settings clash when they lead to one host file, not when their texts are equal. A path such as
  // \BBS\CALLERS.LOG needs a current drive, and the run starts above c, outside the only mapped
  // folder. A device name counts with an extension too, as in CON.LOG.
  const std::vector<Case> cases = {
      {board_settings("D:\\CALLERS.LOG", "C:\\T.ANS", "NONE", "NONE"), "D:\\CALLERS.LOG", "Input",
       "Drive D: is not mapped to a host folder"},
      {board_settings("\\BBS\\CALLERS.LOG", "C:\\T.ANS", "NONE", "NONE"), "\\BBS\\CALLERS.LOG",
       "Input", "No current drive is mapped for a path without a drive"},
      {board_settings("C:\\BBS\\MISSING.LOG", "C:\\T.ANS", "NONE", "NONE"), "C:\\BBS\\MISSING.LOG",
       "Input", tried + "c/BBS/MISSING.LOG"},
      {board_settings("CALLERS.LOG", "NONE", "NONE", "NONE"), "CALLERS.LOG", "Input",
       "Host path tried: CALLERS.LOG"},
      {board_settings("C:\\BBS\\CALLERS.LOG", "c:\\bbs\\bullets\\times.ans", "d:\\T.TXT", "NONE"),
       "d:\\T.TXT", "Output", "Drive d: is not mapped to a host folder"},
      {board_settings("C:\\BBS\\CALLERS.LOG", "C:\\BBS\\BULLETS\\TIMES.ANS", "NONE",
                "C:\\NO\\WHERE.RIP"),
       "C:\\NO\\WHERE.RIP", "Output", "Host path tried: a folder is missing in c"},
      // The callers log under another spelling is still the callers log.
      {board_settings("C:\\BBS\\CALLERS.LOG", "c:/bbs/callers.log", "NONE", "NONE"),
       "c:/bbs/callers.log", "Output", tried + "c/BBS/CALLERS.LOG"},
      {board_settings("C:\\BBS\\CALLERS.LOG", "c:\\bbs\\bullets\\times.ans", "NONE",
                "C:\\BBS\\Bullets\\Times.Ans"),
       "C:\\BBS\\Bullets\\Times.Ans", "Output", tried + "c/BBS/Bullets/TIMES.ANS"},
      // Names DOS cannot write, and devices other than NUL, are no files of the board.
      {board_settings("C:\\BBS\\CALLERS.LOG", "C:\\TIMES.ANS.", "NONE", "NONE"), "C:\\TIMES.ANS.",
       "Output", "Not a name DOS can write: no host path"},
      {board_settings("C:\\BBS\\CALLERS.LOG", "C:\\A;B.ANS", "NONE", "NONE"), "C:\\A;B.ANS",
       "Output", "Not a name DOS can write: no host path"},
      {board_settings("C:\\BBS\\CALLERS.LOG", "C:\\CAF\x82.ANS", "NONE", "NONE"),
       "C:\\CAF\x82.ANS", "Output", "A name with characters DOSBox cannot open: no host path"},
      {board_settings("C:\\BBS\\CALLERS.LOG\\NUL", "C:\\T.ANS", "NONE", "NONE"),
       "C:\\BBS\\CALLERS.LOG\\NUL", "Input",
       "Host path tried: a folder is missing in c/BBS/CALLERS.LOG"},
      {board_settings("C:\\BBS\\CON.LOG", "C:\\T.ANS", "NONE", "NONE"), "C:\\BBS\\CON.LOG", "Input",
       "A DOS device, not a file: no host path"},
      {board_settings("C:\\BBS\\CALLERS.LOG", "C:\\BBS\\COM1.ANS", "NONE", "NONE"),
       "C:\\BBS\\COM1.ANS", "Output", "A DOS device, not a file: no host path"},
      // One DOS name twice: one file in DOSBox, though not there yet.
      {board_settings("C:\\BBS\\CALLERS.LOG", "C:\\NEW.ANS", "C:\\new.ans", "NONE"), "C:\\new.ans",
       "Output", tried + "c/NEW.ANS"},
  };
  for (const Case& c : cases) {
    DosBoard board;
    board.folder.write("KORVEN.CFG", c.settings);
    // Taken after the settings file is written and before the run, so that a difference can come
    // from the run alone.
    const std::map<std::string, std::string> before = contents_of(board.folder);
    // Only the first "=" parts the option from its value, which is "c:=c". The drive letter is
    // given small here, while most rows write it as a capital.
    const ProgramResult result = run_korven(board.folder.path(), {"--drive=c:=c"});
    EXPECT_EQ(result.exit_code, 1) << c.settings;
    EXPECT_EQ(result.output, failure_screen(c.path, c.kind, c.host_line)) << c.settings;
    // Whole maps are compared, so a file left behind, removed or altered fails the row, whichever
    // file it is.
    EXPECT_EQ(contents_of(board.folder), before) << c.settings;
  }
  // The settings file in another case: options_posix_test (one file on Windows).
}

// A drive's folder given with a separator at its end, as Windows users write "C:\\DOSBOX\\":
// the host path has one separator between its names, the system's.
TEST(Options, ADriveFolderEndingInASeparatorGivesHostPathsWithOneSeparator) {
  // A backslash ends a folder only on Windows. Elsewhere it is a letter of the name like others,
  // and "c\" would be a different folder that is not there.
  const bool windows = platform::this_system() == platform::SystemKind::kWindows;
  DosBoard board;
  board.folder.write("KORVEN.CFG",
                     board_settings("C:\\BBS\\MISSING.LOG", "C:\\T.ANS", "NONE", "NONE"));
  const ProgramResult result =
      run_korven(board.folder.path(), {windows ? "--drive=c:=c\\" : "--drive=c:=c/"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, failure_screen("C:\\BBS\\MISSING.LOG", "Input",
                                          "Host path tried: c/BBS/MISSING.LOG"));
}

// NUL is the one device accepted as a bulletin, with a folder and an extension or without. Two
// bulletins may both go to it in one run, although two settings that lead to the same real file
// are refused.
TEST(Options, NulAsABulletinWritesNothing) {
  DosBoard board;
  board.folder.write("KORVEN.CFG",
                     board_settings("C:\\BBS\\CALLERS.LOG", "C:\\BBS\\NUL.ANS", "C:\\nul", "NONE"));
  const std::map<std::string, std::string> before = contents_of(board.folder);
  const ProgramResult result = run_korven(board.folder.path(), {"--drive", "C:=c"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, kProgressScreen);
  // Equal contents also show that no host file named NUL or NUL.ANS was made.
  EXPECT_EQ(contents_of(board.folder), before);
}

TEST(Options, TheColourFileFoundInAnotherCaseIsNoBulletin) {
  // With drives KORVEN.COL is a DOS name: refused as a bulletin in any case, there yet or not.
  for (const bool exists : {true, false}) {
    // Three spellings, each with and without the file, make six runs. "./KORVEN.col" shows that
    // the name is compared after "." is taken out of the path.
    for (const char* bulletin : {"Korven.Col", "./KORVEN.col", "korven.col"}) {
      DosBoard board;
      if (exists) board.folder.write("korven.col", colour_file_with_header("Mine"));
      board.folder.write("KORVEN.CFG",
                         board_settings("C:\\BBS\\CALLERS.LOG", "NONE", "NONE", bulletin));
      const std::map<std::string, std::string> before = contents_of(board.folder);
      const ProgramResult result = run_korven(board.folder.path(), {"--drive", "C:=c"});
      EXPECT_EQ(result.exit_code, 1) << bulletin;
      // The host path takes the spelling found on the disk, korven.col, when the file is there.
      // When it is not, it is the name DOS would create, KORVEN.COL.
      EXPECT_EQ(result.output,
                failure_screen(bulletin, "Output",
                               exists ? "Host path tried: korven.col" : "Host path tried: KORVEN.COL"))
          << bulletin;
      // A colour file that was there must keep its contents, and one that was not must not be
      // created by the refused run.
      EXPECT_EQ(contents_of(board.folder), before) << bulletin;
    }
  }
}

// A row gives the file's name on the disk, the arguments, and whether its colours are found. The
// last row keeps watch that the plain name still works once drives are given.
TEST(Options, TheColourFileIsFoundInAnyCaseOnlyWithDrives) {
  // Without drives only its own name: options_posix_test (one file in any case on Windows).
  expect_colour_file_found({
      {"KORVEN.COL", {}, true},
      {"korven.col", {"--drive", "C:=c"}, true},
      {"Korven.Col", {"--drive", "C:=c"}, true},
      {"KORVEN.COL", {"--drive", "C:=c"}, true},
  });
}

// The settings name their files on C:, so what a configuration mounts decides whether the run
// works and in which folder the bulletin changes. Notes about the configuration go to standard
// error and do not by themselves make the run fail.
TEST(Options, DrivesFromADosboxConfiguration) {
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> arguments;  // after --dosbox dosbox.conf
    const char* drive_c;                 // the folder the bulletin is found in; null: a failure
    // The default lets a row without this text demand that standard error stays empty.
    std::string told = "";               // standard error, the configuration's path as CONF
  };
  // Expected only when no drive at all comes from the configuration. A --drive option does not
  // silence it, as the row that gives --drive shows.
  const std::string none = "korven: DOSBox configuration 'CONF' mounts no drive\n";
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
      {"a second mount of a drive does not count",
       "[autoexec]\nmount c c\nmount c \"my board\"\n", {}, "c",
       "korven: DOSBox configuration 'CONF', line 3: drive C: is mounted already; the first "
       "mount stays, as in DOSBox\n"},
      {"--drive has the last word", "[autoexec]\nmount c nowhere\n", {"--drive", "C:=c"}, "c",
       "korven: DOSBox configuration 'CONF', line 2: drive C: not mounted, no folder "
       "'nowhere'\n" + none},
      {"no mount at all: the paths stay DOS paths", "[autoexec]\n", {}, nullptr, none},
      {"a byte order mark hides [autoexec]", "\xEF\xBB\xBF[autoexec]\nmount c c\n", {}, nullptr,
       "korven: DOSBox configuration 'CONF', line 1: the UTF-8 byte order mark hides "
       "[autoexec] from DOSBox; its mounts are not read\n" + none},
      {"a Ctrl-Z does not end it", "[autoexec]\n\x1a\nmount c c\n", {}, "c"},
      {"a long comment is one line",
       "[sdl]\n#" + std::string(6000, 'x') + "[autoexec]\nmount c nowhere\n[autoexec]\nmount c c\n",
       {}, "c"},
  };
  for (const Case& c : cases) {
    DosBoard board;
    // "my board" is a full copy of c, so a run succeeds from either one and a wrong mount shows
    // only by where the bulletin changed. The copy has to be recursive, or the files in BBS would
    // be left out.
    std::filesystem::copy(board.folder.file("c"), board.folder.file("my board"),
                          std::filesystem::copy_options::recursive);
    board.folder.write("KORVEN.CFG",
                       board_settings("C:\\BBS\\CALLERS.LOG", "C:\\BBS\\TIMES.ANS", "NONE", "NONE"));
    board.folder.write("dosbox.conf", c.config);
    // The path leads through the scratch folder because the row with -C moves the run before the
    // configuration is read; a bare "dosbox.conf" would be sought in "my board".
    std::vector<std::string> arguments = {"--dosbox", board.folder.file("dosbox.conf")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // The contents before the run are the expectation, and a successful run may change them in a
    // single entry, added below.
    std::map<std::string, std::string> expected = contents_of(board.folder);
    // Standard error is kept apart so that the notes can be compared exactly and the screen on its
    // own.
    const ProgramResult result = run_korven(board.folder.path(), arguments, Streams::apart);
    std::string told = c.told;
    // Replaces one CONF after another, as a row may hold two notes. The search begins at the front
    // again each time, so the path put in must not contain CONF itself; the file's name is in
    // small letters and does not match.
    for (std::size_t at; (at = told.find("CONF")) != std::string::npos;) {
      told.replace(at, 4, board.folder.file("dosbox.conf"));
    }
    EXPECT_EQ(result.error, told) << c.name;
    if (c.drive_c != nullptr) {
      EXPECT_EQ(result.exit_code, 0) << c.name << "\n" << result.output;
      const std::string bulletin = std::string(c.drive_c) + "/BBS/TIMES.ANS";
      EXPECT_NE(board.folder.read(bulletin).find(kTwoCallers), std::string::npos) << c.name;
      // Only the bulletin in the mounted folder may differ from before. The TIMES.ANS of the other
      // copy stays in the map with its old contents, so writing to the wrong folder fails the
      // comparison at the end.
      expected[bulletin] = board.folder.read(bulletin);
    } else {
      EXPECT_EQ(result.exit_code, 1) << c.name;
      // The callers log is the file that fails, as it is opened before any bulletin. Even with no
      // drive mounted, "C:\BBS\CALLERS.LOG" is still read as a DOS path and not as a host file
      // name.
      EXPECT_EQ(result.output, failure_screen("C:\\BBS\\CALLERS.LOG", "Input",
                                              "Drive C: is not mapped to a host folder"))
          << c.name;
    }
    EXPECT_EQ(contents_of(board.folder), expected) << c.name;
  }
}

}  // namespace
}  // namespace korven::testing
