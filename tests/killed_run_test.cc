// A run killed amid its commit, and the next run of korven on the same board: it puts the
// bulletins right before it opens them, says so on its final screen, and goes on as usual.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/interrupted_child.h"
#include "tests/support/killed_commit.h"
#include "tests/support/program_run.h"
#include "tests/support/screens.h"

namespace korven::testing {
namespace {

[[maybe_unused]] const bool kStartedAsKilledCommit =
    run_child_part_if_asked(kKilledCommit, killed_commit);

// The banner, row 11 with the recovery's line centred, and row 13 after the example's scan.
const std::string kRecoveredScreen = kBanner + "\n\n\n\n\n\n" + std::string(17, ' ') +
                                     "Recovered the bulletins of an interrupted run\n\n" +
                                     "    Processing Caller #1043\n";

TEST(KilledRun, TheNextRunRecoversTheBoardAndSaysSo) {
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "A.ANS", "B.TXT", "C.RIP"));
  folder.write("CALLERS.LOG", kExampleLog);
  folder.write("A.ANS", "old A.ANS");
  folder.write("C.RIP", "old C.RIP");
  {
    // Killed from outside before its second bulletin is placed: the first one is new already.
    InterruptedChild child(kKilledCommit, killed_commit,
                           killed_commit_order(DiskVariant::kAsItIs, -2, folder.path(),
                                               {"A.ANS", "B.TXT", "C.RIP"}));
    ASSERT_EQ(child.reports_until(kCommitPaused), std::string(1, kCommitPaused));
  }
  ASSERT_EQ(folder.read("A.ANS"), "new A.ANS");
  ASSERT_EQ(folder.read("C.RIP"), "old C.RIP");
  ASSERT_GT(files_in(folder.path()).size(), 4u);

  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, kRecoveredScreen);
  EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"A.ANS", "B.TXT", "C.RIP",
                                                               "CALLERS.LOG", "KORVEN.CFG"}));
  EXPECT_NE(folder.read("B.TXT").find("2 Total Callers To Example Board"), std::string::npos);
  EXPECT_NE(folder.read("A.ANS"), "new A.ANS");

  // Nothing is left to recover for the run after.
  result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, progress_screen("#1043"));
}

}  // namespace
}  // namespace korven::testing
