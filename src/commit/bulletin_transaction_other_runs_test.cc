// Promises 2 and 3 of the commit: another run's bulletins, put in place while this one commits
// or undoes, are left as that run put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <string>
#include <vector>

#include "commit/bulletin_transaction.h"
#include "platform/bulletin_file.h"
#include "tests/support/bulletin_boards.h"
#include "tests/support/memory_file_system.h"

namespace korven::commit {
namespace {

using namespace korven::platform;

using test_boards::Board;
using test_boards::BoardKind;
using test_boards::BulletinRun;
using test_boards::Call;
using test_boards::DiskBoard;
using test_boards::FailingSteps;
using test_boards::MakeBoard;
using test_boards::MemoryBoard;
using test_boards::name_of;
using test_boards::Step;
using test_boards::Transaction;
using test_boards::every_failure;

// Promises 2 and 3: another run completes while this one's undo is between its look at a target
// and the step that acts on it (the old A.ANS put back, the new B.TXT removed). The other run's
// bulletins stay, whole, and nothing is left beside them.
TEST_P(Transaction, Promise2And3AnUndoHeldBetweenItsLookAndItsActLeavesAnotherRunsBulletins) {
  for (const Step held : {Step::kRestore, Step::kRemoveTarget}) {
    SCOPED_TRACE(name_of(held));
    const std::unique_ptr<Board> board = GetParam().make();
    BulletinRun run(*board);
    FailingSteps failing(board->steps());
    failing.fail_step = Step::kPlace;
    failing.fail_at = 3;
    bool other_committed = false;
    failing.before_step = [&](Step step, const BulletinFile&) {
      if (step != held || other_committed) return;
      other_committed = true;
      BulletinRun other(*board, "other run's", false);
      FailingSteps other_steps(board->steps());
      other_steps.holds_interrupts = false;
      std::size_t other_failed = 99;
      EXPECT_TRUE(other.commit(other_steps, other_failed));
    };
    std::size_t first_failed = 99;
    EXPECT_FALSE(run.commit(failing, first_failed));
    EXPECT_TRUE(other_committed);
    EXPECT_EQ(first_failed, 2u);
    for (const std::string& name : run.names) {
      EXPECT_EQ(board->read(name), "other run's " + name);
    }
    EXPECT_EQ(board->names(), (std::vector<std::string>{"A.ANS", "B.TXT", "C.RIP"}));
  }
}

// Promise 2: a file made at a new bulletin's name during the run is exchanged as an old bulletin
// would be: back after a failed commit, replaced (the last run wins) by one that goes well.
TEST_P(Transaction, Promise2AFileMadeAtANewBulletinsNameDuringTheRunIsKeptUntilTheCommitIsDone) {
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "failed commit" : "commit");
    const std::unique_ptr<Board> board = GetParam().make();
    BulletinRun run(*board);
    board->write("B.TXT", "made meanwhile");
    FailingSteps failing(board->steps());
    if (fails) {
      failing.fail_step = Step::kPlace;
      failing.fail_at = 3;
    }
    std::size_t first_failed = 99;
    EXPECT_EQ(run.commit(failing, first_failed), !fails);
    if (fails) {
      EXPECT_EQ(board->read("A.ANS"), "old A.ANS");
      EXPECT_EQ(board->read("B.TXT"), "made meanwhile");
      EXPECT_EQ(board->read("C.RIP"), "old C.RIP");
    } else {
      run.expect_new();
    }
    EXPECT_EQ(board->names(), (std::vector<std::string>{"A.ANS", "B.TXT", "C.RIP"}));
  }
}

// Two runs on a fresh board, both opened before either commits: both succeed, the last wins.
TEST_P(Transaction, TwoRunsOnAFreshBoardBothCommitAndTheLastWins) {
  const std::unique_ptr<Board> board = GetParam().make();
  BulletinRun first(*board, "first", false);
  BulletinRun second(*board, "second", false);
  std::size_t first_failed = 99;
  EXPECT_TRUE(first.commit(board->steps(), first_failed));
  first.expect_new("first");
  EXPECT_TRUE(second.commit(board->steps(), first_failed));
  second.expect_new("second");
  EXPECT_EQ(board->names(), (std::vector<std::string>{"A.ANS", "B.TXT", "C.RIP"}));
}

TEST_P(Transaction, RollbackLeavesWhatAnotherRunPutInPlaceMeanwhile) {
  const std::unique_ptr<Board> board = GetParam().make();
  BulletinRun run(*board);
  FailingSteps failing(board->steps());
  failing.fail_step = Step::kPlace;
  failing.fail_at = 3;
  // Another run puts its complete A.ANS (replaced here) and B.TXT (new here) in place while
  // this one fails on C.RIP.
  failing.when_failing = [&] {
    board->write("A.ANS", "other run's A.ANS");
    board->write("B.TXT", "other run's B.TXT");
  };
  std::size_t first_failed = 99;
  EXPECT_FALSE(run.commit(failing, first_failed));
  EXPECT_EQ(first_failed, 2u);
  EXPECT_EQ(board->read("A.ANS"), "other run's A.ANS");
  EXPECT_EQ(board->read("B.TXT"), "other run's B.TXT");
  EXPECT_EQ(board->read("C.RIP"), "old C.RIP");
  EXPECT_EQ(board->names(), (std::vector<std::string>{"A.ANS", "B.TXT", "C.RIP"}));
}

}  // namespace
}  // namespace korven::commit
