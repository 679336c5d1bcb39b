// The program as a sysop runs it on a POSIX system: devices of /dev, symbolic links and modes,
// and the console on a terminal. Windows has no /dev/full and names its devices otherwise (NUL),
// and its tests cannot make a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/program_run.h"
#include "tests/support/screens.h"
#include "tests/support/terminal_screen.h"

namespace korven::testing {
namespace {


// Writes to /dev/full fail as if the disk were full, though it can be opened, so the fault comes
// up only once the run is under way. The ANSI bulletin of the same run could be written, but must
// not replace its old file.
TEST(Run, WriteFailureIsReportedAndReplacesNoBulletin) {
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "/dev/full", "NONE"));
  folder.write("CALLERS.LOG", kExampleLog);
  folder.write("T.ANS", "old ansi");
  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 1);
  // The error line stands on row 7 and ends with a line end. Five more line ends lead from row 8
  // to row 13, the row of the progress line.
  std::string screen = failure_screen("Writing", "/dev/full", "Output");
  // The progress line stays below the error line.
  screen += "\n\n\n\n\n    Processing Caller #1043\n";
  EXPECT_EQ(result.output, screen);
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
  EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.ANS"}));
}

// One file named for two bulletins is refused, but a device is not replaced by a new file, so all
// three may name /dev/null.
TEST(Run, DevicesAreWrittenDirectlyAndMayRepeat) {
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "/dev/null", "/dev/null", "/dev/null"));
  folder.write("CALLERS.LOG", kExampleLog);
  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, progress_screen("#1043"));
  EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG"}));
}

// The new text has to land in the file the link leads to. A rename over link.txt itself would
// leave a plain file there and the old text in board/TIMES.TXT.
TEST(Run, ReplacedBulletinKeepsItsLinkAndPermissions) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.file("board"));
  folder.write("board/TIMES.TXT", "old");
  // chmod sets exactly this mode whatever the umask, and 0640 differs from the usual 0644 of a new
  // file, so a replacement that loses the mode is noticed.
  chmod(folder.file("board/TIMES.TXT").c_str(), 0640);
  symlink("board/TIMES.TXT", folder.file("link.txt").c_str());
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "NONE", "link.txt", "NONE"));
  folder.write("CALLERS.LOG", kExampleLog);
  EXPECT_EQ(run_korven(folder.path(), {}).exit_code, 0);
  struct stat status {};
  // lstat looks at the link itself; stat would follow it, and S_ISLNK could not hold.
  ASSERT_EQ(lstat(folder.file("link.txt").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  ASSERT_EQ(stat(folder.file("board/TIMES.TXT").c_str(), &status), 0);
  // The mask drops the file type bits and keeps the permissions.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_NE(folder.read("board/TIMES.TXT").find("Total Callers"), std::string::npos);
  EXPECT_EQ(std::filesystem::directory_iterator(folder.file("board"))->path().filename(),
            "TIMES.TXT");
}

TEST(Run, OnATerminalTheBannerIsLightRedAndTheRunLightBlue) {
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "NONE", "NONE", "NONE"));
  folder.write("CALLERS.LOG", kExampleLog);
  ProgramResult result = run_korven_on_terminal(folder.path(), {});
  EXPECT_EQ(result.exit_code, 0);
  TerminalScreen screen(25, 80, false);
  // The screen carries out the escape sequences, so the checks are on what a viewer sees, not on
  // the bytes sent.
  screen.feed(result.output);
  EXPECT_EQ(screen.row_text(1), "                            Qyx Software Presents!");
  EXPECT_EQ(screen.row_text(4), "                                 Version 2.00");
  EXPECT_EQ(screen.row_text(13), "    Processing Caller #1043");
  EXPECT_EQ(screen.cell(1, 29).foreground, 9);   // light red
  EXPECT_EQ(screen.cell(2, 18).foreground, 9);
  // Column 5 is the P of "Processing" and column 23 the "#", so the label and the number are both
  // checked.
  EXPECT_EQ(screen.cell(13, 5).foreground, 12);  // light blue
  EXPECT_EQ(screen.cell(13, 23).foreground, 12);
  EXPECT_EQ(screen.cursor_row(), 14);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.bells(), 0);
}

TEST(Run, OnATerminalTheErrorLineRingsTwiceOnRowSeven) {
  ScratchFolder folder;
  ProgramResult result = run_korven_on_terminal(folder.path(), {});
  EXPECT_EQ(result.exit_code, 1);
  TerminalScreen screen(25, 80, false);
  screen.feed(result.output);
  EXPECT_EQ(screen.row_text(7),
            "           Error Opening KORVEN.CFG file for Input ...... Aborting!");
  // The line has 56 characters, so centring starts it at column 40 - 28 = 12, the E of "Error".
  EXPECT_EQ(screen.cell(7, 12).character, static_cast<std::uint32_t>('E'));
  EXPECT_EQ(screen.cell(7, 12).foreground, 12);
  EXPECT_EQ(screen.bells(), 2);
  EXPECT_EQ(screen.cursor_row(), 8);
}

}  // namespace
}  // namespace korven::testing
