// --week-ansi FILE and --week-text FILE as a sysop uses them: two more bulletins of the run,
// opened, refused, committed all or nothing with the others and recovered after a killed run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/options_test.h"
#include "tests/support/interrupted_child.h"
#include "tests/support/killed_commit.h"
#include "tests/support/program_run.h"

namespace korven::testing {
namespace {

using namespace options_board;

[[maybe_unused]] const bool kStartedAsKilledCommit =
    run_child_part_if_asked(kKilledCommit, killed_commit);

// kLog's two callers: 03/14/94 14:05, a Monday, and 03/15/94 08:59, a Tuesday.
constexpr const char* kMondayRow = " Mon \xB4";

TEST(WeekBulletins, AreWrittenWithTheBulletinsOnTheHostOrADrive) {
  ScratchFolder folder;
  write_plain_board(folder);
  ProgramResult result =
      run_korven(folder.path(), {"--week-ansi", "W.ANS", "--week-t=sub/w.txt", "--html", "NONE"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(folder.read("T.ANS").find(kTwoCallers), std::string::npos);
  for (const char* file : {"W.ANS", "sub/w.txt"}) {
    const std::string week = folder.read(file);
    EXPECT_NE(week.find(kTwoCallers), std::string::npos) << file;
    EXPECT_NE(week.find("Week Usage From"), std::string::npos) << file;
  }
  EXPECT_NE(folder.read("sub/w.txt").find(std::string(kMondayRow) + std::string(14 * 3, ' ') +
                                          "\xDB\xDB "),
            std::string::npos);
  EXPECT_EQ(folder.read("sub/w.txt").find('\x1B'), std::string::npos);
  EXPECT_NE(folder.read("W.ANS").find('\x1B'), std::string::npos);
  EXPECT_FALSE(folder.exists("NONE"));

  DosBoard board;
  std::filesystem::create_directories(board.folder.file("c/BBS/Week"));
  board.folder.write("KORVEN.CFG", board_settings("C:\\BBS\\CALLERS.LOG", "NONE", "NONE", "NONE"));
  result = run_korven(board.folder.path(),
                      {"--drive", "C:=c", "--week-text", "c:\\bbs\\week\\Week.Txt"});
  EXPECT_EQ(result.exit_code, 0);
  // A new file on a drive gets its DOS name, in capitals, as the board would create it.
  EXPECT_NE(board.folder.read("c/BBS/Week/WEEK.TXT").find(kTwoCallers), std::string::npos);
}

// Neither may be a file the run reads nor another bulletin; one that cannot be made fails the
// run, and no bulletin changes, the other week bulletin included.
TEST(WeekBulletins, AreRefusedAndFailTheRunAsBulletins) {
  struct Case {
    std::vector<std::string> arguments;
    const char* refused;
  };
  std::vector<Case> cases;
  for (const char* path : {"CALLERS.LOG", "KORVEN.CFG", "KORVEN.COL", "T.ANS",
                           "missing/W.TXT", "sub"}) {
    cases.push_back({{"--week-ansi", "W.ANS", "--week-text", path}, path});
    cases.push_back({{"--week-ansi", path, "--week-text", "W.TXT"}, path});
  }
  cases.push_back({{"--week-ansi", "W", "--week-text", "W"}, "W"});
  cases.push_back({{"--html", "W", "--week-ansi", "W"}, "W"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1] + " " + c.arguments[3]);
    ScratchFolder folder;
    write_plain_board(folder);
    const std::map<std::string, std::string> before = contents_of(folder);
    const ProgramResult result = run_korven(folder.path(), c.arguments);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output, failure_screen(c.refused, "Output"));
    EXPECT_EQ(contents_of(folder), before);
  }
  expect_answers({{{"--week-ansi="}, 1, "",
                   hint("option '--week-ansi' needs a file, not an empty text")},
                  {{"--week-text"}, 1, "", hint("option '--week-text' requires an argument")},
                  {{"--week", "W"}, 1, "", hint("option '--week' is ambiguous")}});
}

// A run killed amid the commit of a week bulletin in a folder of its own leaves its journal
// there: a run that does not name the week bulletin leaves it, the next that does puts the
// folder right.
TEST(WeekBulletins, AKilledRunsWeekBulletinIsRecoveredByTheRunThatNamesIt) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.file("week"));
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "NONE", "NONE"));
  folder.write("CALLERS.LOG", kLog);
  folder.write("week/W.ANS", "old W.ANS");
  folder.write("week/X.ANS", "old X.ANS");
  {
    // Killed from outside before its second bulletin is placed: the first one is new already.
    InterruptedChild child(kKilledCommit, killed_commit,
                           killed_commit_order(DiskVariant::kAsItIs, -2, folder.path(),
                                               {"week/W.ANS", "week/X.ANS"}));
    ASSERT_EQ(child.reports_until(kCommitPaused), std::string(1, kCommitPaused));
  }
  ASSERT_EQ(folder.read("week/W.ANS"), "new week/W.ANS");
  const std::vector<std::string> left = files_in(folder.file("week"));
  ASSERT_GT(left.size(), 2u);

  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output.find("Recovered"), std::string::npos) << result.output;
  EXPECT_EQ(files_in(folder.file("week")), left);
  EXPECT_EQ(folder.read("week/W.ANS"), "new week/W.ANS");

  result = run_korven(folder.path(), {"--week-ansi", "week/W.ANS"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find("Recovered the bulletins of an interrupted run"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(files_in(folder.file("week")), (std::vector<std::string>{"W.ANS", "X.ANS"}));
  EXPECT_EQ(folder.read("week/X.ANS"), "old X.ANS");
  EXPECT_NE(folder.read("week/W.ANS").find("Week Usage From"), std::string::npos);
}

}  // namespace
}  // namespace korven::testing
