// A caller reading a bulletin when the nightly run ends: the board opened it as the C runtime's
// fopen does (reading and writing shared, its deletion not), so it cannot be replaced while
// open. korven waits for it for 30 seconds, saying so, and then fails whole as before.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/board.h"
#include "tests/support/program_run.h"
#include "tests/support/reader_windows.h"
#include "tests/support/screens.h"

namespace korven::testing {
namespace {


struct Board {
  Board() {
    folder.write("CALLERS.LOG", kExampleLog);
    folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "NONE"));
    folder.write("T.ANS", "old ansi");
    folder.write("T.TXT", "old text");
  }
  ScratchFolder folder;
};

TEST(BusyBulletin, RunWaitsForACallerReadingABulletinAndSucceeds) {
  Board board;
  ProgramResult result;
  {
    const Reader reader(board.folder.file("T.TXT"), 3000);
    result = run_korven(board.folder.path(), {});
  }
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // Centred on row 7: 49 characters from column 16.
  EXPECT_EQ(result.output, kBanner + "\n\n" + std::string(15, ' ') +
                               "Waiting for T.TXT, which another program has open\n" +
                               "\n\n\n\n\n    Processing Caller #1043\n");
  EXPECT_NE(board.folder.read("T.ANS"), "old ansi");
  EXPECT_NE(board.folder.read("T.TXT"), "old text");
  EXPECT_EQ(files_in(board.folder.path()),
            (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.ANS", "T.TXT"}));
}

TEST(BusyBulletin, RunFailsWholeWhenTheReaderHoldsItPastTheWait) {
  Board board;
  ProgramResult result;
  {
    const Reader reader(board.folder.file("T.TXT"), 36000);
    result = run_korven(board.folder.path(), {});
  }
  EXPECT_EQ(result.exit_code, 1);
  // The error line takes the waiting line's row, which moves up to row 5; the progress line
  // stays below.
  const std::string error_row =
      failure_screen("Writing", "T.TXT", "Output").substr(kBanner.size() + 2);
  EXPECT_EQ(result.output, kBanner + std::string(15, ' ') +
                               "Waiting for T.TXT, which another program has open\n\n" +
                               error_row + "\n\n\n\n\n    Processing Caller #1043\n");
  EXPECT_EQ(board.folder.read("T.ANS"), "old ansi");
  EXPECT_EQ(board.folder.read("T.TXT"), "old text");
  EXPECT_EQ(files_in(board.folder.path()),
            (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.ANS", "T.TXT"}));
}

}  // namespace
}  // namespace korven::testing
