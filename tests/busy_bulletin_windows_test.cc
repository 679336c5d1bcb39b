// A caller reading a bulletin when the nightly run ends: the board opened it as the C runtime's
// fopen does (reading and writing shared, its deletion not), so it cannot be replaced while
// open. korven waits for it for 30 seconds, saying so, and then fails whole as before.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// A callers log that another program holds without sharing it (a viewer that locks it): the run
// says it is in use, not that it is missing; for a DOS path with the host path, in backslashes.
TEST(HeldFile, ACallersLogHeldWithoutSharingIsToldInUse) {
  const struct {
    const char* name;
    std::string log;        // where the log is in the board's folder
    std::string settings_log;
    std::vector<std::string> arguments;
    std::string below;      // the line below the error line
  } cases[] = {
      {"native", "CALLERS.LOG", "CALLERS.LOG", {},
       "The file is in use by another program, which shares it with none"},
      {"DOS", "c/BBS/CALLERS.LOG", "C:\\BBS\\CALLERS.LOG", {"--drive=c:=c"},
       "Host path in use by another program: c\\BBS\\CALLERS.LOG"},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    std::filesystem::create_directories(std::filesystem::path(folder.file(c.log)).parent_path());
    folder.write(c.log, kExampleLog);
    folder.write("KORVEN.CFG", board_settings(c.settings_log, "T.ANS", "NONE", "NONE"));
    const std::wstring wide = std::filesystem::path(folder.file(c.log)).wstring();
    const HANDLE holder = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE) << c.name;
    const ProgramResult result = run_korven(folder.path(), c.arguments);
    CloseHandle(holder);
    EXPECT_EQ(result.exit_code, 1) << c.name;
    EXPECT_EQ(result.output,
              failure_screen("Opening", c.settings_log, "Input") + "\n" + c.below + "\n")
        << c.name;
    EXPECT_FALSE(std::filesystem::exists(folder.file("T.ANS"))) << c.name;
  }
}

}  // namespace
}  // namespace korven::testing
