// The program as a sysop runs it: exit codes, the console, and what is left on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/open_failures.h"
#include "tests/support/program_run.h"
#include "tests/support/screens.h"

namespace korven::testing {
namespace {

// Runs the korven binary on small boards and checks the outcome from outside: the exit code, the
// console text and the files on disk. Each test makes a ScratchFolder of its own, so no state
// passes from one to the next, and has to write its files before it calls run_korven. Completed
// runs are expected to end with 0 and refused ones with 1. The failure cases also look for old
// bulletins that were changed and for files left over.
TEST(Run, NormalRunWritesAllThreeBulletinsAndShowsTheLastCaller) {
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP"));
  folder.write("CALLERS.LOG", kExampleLog);
  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, progress_screen("#1043"));
  // The comparison above would still pass if progress_screen itself held an escape or a bell, so
  // both bytes are looked for on their own.
  EXPECT_EQ(result.output.find('\x1B'), std::string::npos);
  EXPECT_EQ(result.output.find('\a'), std::string::npos);
  for (const char* name : {"T.ANS", "T.TXT", "T.RIP"}) {
    std::string bulletin = folder.read(name);
    EXPECT_FALSE(bulletin.empty()) << name;
    // Every line end is CR LF, and no bare LF is left.
    for (std::size_t at = bulletin.find('\n'); at != std::string::npos;
         at = bulletin.find('\n', at + 1)) {
      // Must stop the test when it fails: with a line feed as the first byte, at - 1 below would
      // wrap round to a huge index.
      ASSERT_GT(at, 0u);
      ASSERT_EQ(bulletin[at - 1], '\r') << name << " at " << at;
    }
  }
  // The log holds three records, but the local logon of #1042 is left out under the default choice
  // N, which leaves #1041 and #1043.
  EXPECT_NE(folder.read("T.TXT").find("2 Total Callers To Example Board"), std::string::npos);
  // files_in sorts its names, so the expected list has to be in sorted order too. An exact match
  // also catches a temporary file left behind.
  EXPECT_EQ(files_in(folder.path()),
            (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.ANS", "T.RIP", "T.TXT"}));
}

TEST(Run, AllBulletinsNoneStillScansAndEndsWell) {
  ScratchFolder folder;
  // There is no KORVEN.CFG here, so the run can succeed only by taking its settings from the first
  // argument; the second names no file and must not matter.
  folder.write("my.cfg", board_settings("CALLERS.LOG", "NONE", "NONE", "NONE"));
  folder.write("CALLERS.LOG", kExampleLog);
  ProgramResult result = run_korven(folder.path(), {"my.cfg", "ignored"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, progress_screen("#1043"));
  // A bulletin set to NONE must not turn into a file of that name.
  EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"CALLERS.LOG", "my.cfg"}));
}

TEST(Run, CallersLogNoneEndsSilentlyWithoutTouchingBulletins) {
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("NONE", "T.ANS", "T.TXT", "T.RIP"));
  // One bulletin exists and two do not, so the checks below cover both replacing an old file and
  // creating a new one.
  folder.write("T.ANS", "old");
  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, kBanner);
  EXPECT_EQ(folder.read("T.ANS"), "old");
  EXPECT_FALSE(folder.exists("T.TXT"));
  EXPECT_FALSE(folder.exists("T.RIP"));
}

class OpenFailures : public ::testing::TestWithParam<OpenFailure> {};

// The rows of the table that need the binary (tests/support/open_failures.h); the rest run on
// the memory file system.
TEST_P(OpenFailures, ShowTheCentredErrorLineAndExitOne) {
  const OpenFailure& failure = GetParam();
  SCOPED_TRACE(failure.binary_shows);
  ScratchFolder folder;
  folder.write("CALLERS.LOG", kExampleLog);
  folder.write("T.ANS", "old ansi");
  folder.write("READONLY", "old");
  // Done after the write, which needs the write permission that this call takes away:
  // permissions() replaces the whole set by default.
  std::filesystem::permissions(folder.file("READONLY"), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read);
  std::filesystem::create_directory(folder.file("folder"));
  // An empty text in the row means that the board has no settings file at all, not an empty one.
  if (!failure.settings_file.empty()) folder.write("KORVEN.CFG", failure.settings_file);
  // Taken once the board is complete, so any difference after the run is the run's own doing. It
  // compares names only; contents are checked separately.
  const std::vector<std::string> before = files_in(folder.path());
  ProgramResult result = run_korven(folder.path(), failure.arguments);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, failure.screen);
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
  EXPECT_EQ(folder.read("READONLY"), "old");
  EXPECT_EQ(files_in(folder.path()), before) << "nothing made or left beside the bulletins";
}

INSTANTIATE_TEST_SUITE_P(Run, OpenFailures, ::testing::ValuesIn(open_failures_at(Levels::kBinary)),
                         [](const ::testing::TestParamInfo<OpenFailure>& row) {
                           // GoogleTest builds the test's name from this, so row names must be
                           // unique and hold only letters, digits and underscores.
                           return std::string(row.param.name);
                         });

TEST(Run, ErrorLineOfTwentyCharacterPathStartsAtColumnSeven) {
  // 20 + 6 + 41 = 67 visible characters: column 40 - 33 = 7.
  ScratchFolder folder;
  // The folder "missing" is never made, so the RIP bulletin cannot be opened. Its path is 8 + 12 =
  // 20 characters long.
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "NONE", "NONE", "missing/abcdefghijkl"));
  folder.write("CALLERS.LOG", kExampleLog);
  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output,
            kBanner + "\n\n      Error Opening missing/abcdefghijkl file for Output ...... Aborting!\n");
}

TEST(Run, LongPathHasARowOfItsOwn) {
  // 68 + 46 visible characters: the path alone on row 8, centred, the words around it above
  // and below.
  ScratchFolder folder;
  std::string path = "missing/" + std::string(60, 'p');
  folder.write("KORVEN.CFG", board_settings(path, "NONE", "NONE", "NONE"));
  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 1);
  // Each row starts at column 40 less half its length, rounded down: 13 characters give 40 - 6 =
  // 34, so 33 spaces; the path's 68 give column 6, so 5 spaces; the last row's 31 give column 25,
  // so 24 spaces.
  EXPECT_EQ(result.output, kBanner + "\n\n" + std::string(33, ' ') + "Error Opening\n" +
                               std::string(5, ' ') + path + "\n" + std::string(24, ' ') +
                               "file for Input ...... Aborting!\n");
}

TEST(Run, FailedOutputLeavesEveryOldBulletinAsItWas) {
  ScratchFolder folder;
  // The bad path is the middle one of the three, so there is an old bulletin on either side of the
  // failure, and both must survive it.
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "missing/T.TXT", "T.RIP"));
  folder.write("CALLERS.LOG", kExampleLog);
  folder.write("T.ANS", "old ansi");
  folder.write("T.RIP", "old rip");
  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
  EXPECT_EQ(folder.read("T.RIP"), "old rip");
  EXPECT_EQ(files_in(folder.path()),
            (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.ANS", "T.RIP"}));
}

TEST(Run, ControlBytesFromDataNeverReachTheConsole) {
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "NONE", "NONE", "NONE"));
  folder.write("CALLERS.LOG", dos("header\nCALLER # 1\x1B[2J\a9\nx called at 10:00:00 on "
                                  "01/01/94 using Node 1\n"));
  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 0);
  // Each control byte becomes one '?', while the printable rest of the sequence stays.
  EXPECT_EQ(result.output, progress_screen("#1?[2J?9"));

  // The second half sends control bytes by another way, a path from the settings that the error
  // line repeats. No such file exists, so the open fails.
  folder.write("KORVEN.CFG", board_settings("LOG\x1B]0;owned\a", "NONE", "NONE", "NONE"));
  result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, failure_screen("Opening", "LOG?]0;owned?", "Input"));
}

TEST(Run, LastSettingsLineWithoutLineEndKeepsItsLastCharacter) {
  ScratchFolder folder;
  // The file stops right after the last NONE, with neither a line end nor a line for the
  // local-logon choice.
  folder.write("KORVEN.CFG", "Board\r\nCALLERS.LOG\r\nNONE\r\nNONE\r\nNONE");
  folder.write("CALLERS.LOG", kExampleLog);
  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 0);
  // Losing the last character would turn NONE into NON, an ordinary file name, and the run would
  // write a bulletin there.
  EXPECT_FALSE(folder.exists("NON"));
  EXPECT_FALSE(folder.exists("NONE"));
}

TEST(Run, BoardNameEndsAtANulByteAndTheBoxStaysClosed) {
  ScratchFolder folder;
  // The length is passed because a string built from the literal alone would end at the NUL and
  // hold just "Ab".
  folder.write("KORVEN.CFG",
               dos(std::string("Ab\0cd\nCALLERS.LOG\nNONE\nT.TXT\nNONE\nN\n", 33)));
  folder.write("CALLERS.LOG", kExampleLog);
  ASSERT_EQ(run_korven(folder.path(), {}).exit_code, 0);
  std::string text = folder.read("T.TXT");
  std::size_t end = text.find(" Total Callers To Ab");
  ASSERT_NE(end, std::string::npos);
  // rfind gives npos when no line feed comes before, and npos + 1 is 0, so a match on the first
  // line works as well.
  std::size_t start = text.rfind('\n', end) + 1;
  std::string line = text.substr(start, text.find('\r', start) - start);
  // Had the bytes after the NUL, or the NUL itself, counted towards the padding, the line would
  // have another width or lack the border byte at its end.
  EXPECT_EQ(line.size(), 78u) << line;
  EXPECT_EQ(line.back(), '\xB3');
}

TEST(Run, CtrlZEndsTheCallersLog) {
  ScratchFolder folder;
  // With the choice Y the local logon of #1042 counts, so the two records before the Ctrl-Z give a
  // total of 2. Reading on past it would give 3 callers and #1043 as the last.
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "NONE", "T.TXT", "NONE", "Y"));
  folder.write("CALLERS.LOG", kExampleLog.substr(0, kExampleLog.find("CALLER #1043")) + "\x1A" +
                                  kExampleLog.substr(kExampleLog.find("CALLER #1043")));
  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, progress_screen("#1042"));
  EXPECT_NE(folder.read("T.TXT").find("2 Total Callers To Example Board"), std::string::npos);
}

TEST(Run, MoreThan65535CallersAreCountedInFull) {
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "NONE", "T.TXT", "NONE"));
  std::string log = "header\n";
  for (int i = 0; i < 70000; ++i) {
    // Every record has the same caller number, so the total can come only from counting records. A
    // 16-bit counter would wrap and show 70000 - 65536 = 4464.
    log += "CALLER # 1\nx called at 21:00:00 on 01/01/94 using Node 1\n";
  }
  folder.write("CALLERS.LOG", log);
  EXPECT_EQ(run_korven(folder.path(), {}).exit_code, 0);
  EXPECT_NE(folder.read("T.TXT").find("70000 Total Callers To Example Board"), std::string::npos);
}

}  // namespace
}  // namespace korven::testing
