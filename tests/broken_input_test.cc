// Hostile and broken input: nothing crashes, nothing is lost, every outcome is a clear one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "tests/support/board.h"
#include "tests/support/program_run.h"
#include "tests/support/screens.h"

namespace korven::testing {
namespace {

std::string records(int count, int first_number) {
  std::string log;
  for (int i = 0; i < count; ++i) {
    log += "CALLER # " + std::to_string(first_number + i) + "\r\n";
    log += "Jane Roe called at 21:00:00 on 03/14/94 using Node 1\r\n";
  }
  return log;
}

// The total the plain text bulletin shows ("N Total Callers To ..."), or -1.
long total_in(const std::string& text_bulletin) {
  std::size_t at = text_bulletin.find(" Total Callers To ");
  if (at == std::string::npos) return -1;
  std::size_t start = text_bulletin.find_last_not_of("0123456789", at - 1) + 1;
  return std::stol(text_bulletin.substr(start, at - start));
}

void expect_three_bulletins(const ScratchFolder& folder) {
  for (const char* name : {"T.ANS", "T.TXT", "T.RIP"}) {
    EXPECT_FALSE(folder.read(name).empty()) << name;
  }
}

TEST(BrokenInput, RandomBytesWithNulsAsTheLog) {
  ScratchFolder folder;
  std::mt19937 random(7);
  std::string log(1 << 20, '\0');
  for (char& byte : log) byte = static_cast<char>(random() % 256);
  log += "\nCALLER #\0\x1B\n\0 called at 2\0 using Node \n";
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP", "N", "Broken Board"));
  folder.write("CALLERS.LOG", log);
  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output.find('\x1B'), std::string::npos);
  expect_three_bulletins(folder);
}

TEST(BrokenInput, FiftyMegabyteLineWithoutLineEnd) {
  ScratchFolder folder;
  std::string log = records(3, 1) + std::string(50 << 20, 'x');
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP", "N", "Broken Board"));
  folder.write("CALLERS.LOG", log);
  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 0);
  expect_three_bulletins(folder);
  EXPECT_EQ(total_in(folder.read("T.TXT")), 2);  // the first record is the header candidate
}

TEST(BrokenInput, SettingsFileOfTenThousandLines) {
  ScratchFolder folder;
  std::string file = board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP", "N", "Broken Board");
  for (int i = 0; i < 10000; ++i) file += "; a note the program never reads\r\n";
  folder.write("KORVEN.CFG", file);
  folder.write("CALLERS.LOG", "header\r\n" + records(5, 1));
  EXPECT_EQ(run_korven(folder.path(), {}).exit_code, 0);
  EXPECT_EQ(total_in(folder.read("T.TXT")), 5);
}

TEST(BrokenInput, PathsOfFourThousandCharacters) {
  ScratchFolder folder;
  std::string long_path = std::string(4000, 'p');
  // As the settings path: on row 8 of its own, its first 38 and last 39 characters.
  const std::string shown = std::string(38, 'p') + "..." + std::string(39, 'p');
  ProgramResult result = run_korven(folder.path(), {long_path});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output,
            error_rows_screen("Error Opening", shown, "file for Input ...... Aborting!"));

  // As a settings line: 255 characters are the path, the rest shifts into the later lines.
  folder.write("KORVEN.CFG", dos("Board\n" + long_path + "\nT.ANS\nNONE\nNONE\nN\n"));
  result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output,
            error_rows_screen("Error Opening", shown, "file for Input ...... Aborting!"));
  EXPECT_FALSE(folder.exists("T.ANS"));
}

TEST(BrokenInput, LogThatGrowsWhileItIsScanned) {
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP", "N", "Broken Board"));
  folder.write("CALLERS.LOG", "header\r\n" + records(200000, 1));
  std::thread board([&folder] {
    std::ofstream log(folder.file("CALLERS.LOG"), std::ios::binary | std::ios::app);
    for (int i = 0; i < 200 && log; ++i) {
      log << records(100, 1000000 + i * 100);
      log.flush();
    }
  });
  ProgramResult result = run_korven(folder.path(), {});
  board.join();
  EXPECT_EQ(result.exit_code, 0);
  long total = total_in(folder.read("T.TXT"));
  EXPECT_GE(total, 200000);
  EXPECT_LE(total, 220000);
}

// A log of more than 32 MiB is scanned in ranges on threads of their own where the machine has
// cores for them; the board writes on meanwhile. The records there at the start are all
// counted, and of those written later no more than there are.
TEST(BrokenInput, LargeLogThatGrowsWhileItIsScannedInRanges) {
  if (platform::usable_cores() < 2) {
    GTEST_SKIP() << "one core: the log is scanned in one thread, as LogThatGrowsWhileItIsScanned";
  }
  ScratchFolder folder;
  folder.write("KORVEN.CFG",
               board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP", "N", "Broken Board"));
  const std::string log = "header\r\n" + records(600000, 1);
  ASSERT_GT(log.size(), std::size_t{32} << 20);
  folder.write("CALLERS.LOG", log);
  std::thread board([&folder] {
    std::ofstream appended(folder.file("CALLERS.LOG"), std::ios::binary | std::ios::app);
    for (int i = 0; i < 200 && appended; ++i) {
      appended << records(100, 1000000 + i * 100);
      appended.flush();
    }
  });
  ProgramResult result = run_korven(folder.path(), {});
  board.join();
  EXPECT_EQ(result.exit_code, 0);
  long total = total_in(folder.read("T.TXT"));
  EXPECT_GE(total, 600000);
  EXPECT_LE(total, 620000);
  expect_three_bulletins(folder);
}

// Where each "CALLER #" of log ends: a record counts once its marker was read.
std::vector<std::size_t> marker_ends(const std::string& log) {
  std::vector<std::size_t> ends;
  for (std::size_t at = log.find("CALLER #"); at != std::string::npos;
       at = log.find("CALLER #", at + 8)) {
    ends.push_back(at + 8);
  }
  return ends;
}

// The log cut to nothing a moment after the run starts: before, while or after it is read.
TEST(BrokenInput, LogTruncatedDuringTheRun) {
  const std::string log = "header\r\n" + records(400000, 1);
  const std::vector<std::size_t> ends = marker_ends(log);
  for (const int delay_ms : {5, 15, 30, 60}) {
    SCOPED_TRACE(delay_ms);
    ScratchFolder folder;
    folder.write("KORVEN.CFG",
                 board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP", "N", "Broken Board"));
    folder.write("CALLERS.LOG", log);
    std::thread board([&folder, delay_ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      std::error_code ignored;  // where the open log cannot be cut, the run reads it whole
      std::filesystem::resize_file(folder.file("CALLERS.LOG"), 0, ignored);
    });
    ProgramResult result = run_korven(folder.path(), {});
    board.join();
    EXPECT_EQ(result.exit_code, 0);
    // The run counts the records of what it read before the log was cut: a read delivers whole
    // pages of the file (4096 bytes), so what was read is a prefix of so many pages, or all of
    // it. A record whose caller line was read counts even when its called-at line was not.
    const long total = total_in(folder.read("T.TXT"));
    bool possible = total == static_cast<long>(ends.size());
    for (std::size_t read = 0; read < log.size() && !possible; read += 4096) {
      possible = total == std::upper_bound(ends.begin(), ends.end(), read) - ends.begin();
    }
    EXPECT_TRUE(possible) << total << " records from no prefix of whole pages";
    expect_three_bulletins(folder);
  }
}

TEST(BrokenInput, BulletinThatIsAFolderLeavesTheOthersAsTheyWere) {
  ScratchFolder folder;
  folder.write("KORVEN.CFG", dos("Board\nCALLERS.LOG\nT.ANS\nT.TXT\nsub\nN\n"));
  folder.write("CALLERS.LOG", "header\r\n" + records(5, 1));
  folder.write("T.ANS", "old ansi");
  folder.write("T.TXT", "old text");
  std::filesystem::create_directory(folder.file("sub"));
  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.output.find("Error Opening sub file for Output ...... Aborting!"),
            std::string::npos);
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
  EXPECT_EQ(folder.read("T.TXT"), "old text");
}

}  // namespace
}  // namespace korven::testing
