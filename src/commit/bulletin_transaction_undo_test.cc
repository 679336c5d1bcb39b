// Promises 1, 3 and 5 of the commit: its undo, failing in turn at each of its calls, and a
// "committed" mark that may not be on the disk.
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

// A run's four bulletins and a file of someone else's: A.ANS and C.RIP replace old files, B.TXT
// is new, D.ANS is written in place (as in a folder that takes no temporary).
struct FourBulletins {
  explicit FourBulletins(Board& on) : board(on) {
    for (const std::string name : {"A.ANS", "C.RIP", "D.ANS"}) board.write(name, "old " + name);
    board.write("OTHER.TXT", "someone else's");
    before = board.names();
    FailingSteps no_room(board.steps());
    no_room.no_room = true;
    for (std::size_t index = 0; index < files.size(); ++index) {
      BulletinRefusal refusal{};
      const std::vector<const BulletinFile*> earlier(all.begin(), all.end());
      const std::string path = board.path(names[index]);
      EXPECT_TRUE(create_bulletin_file(files[index], path.c_str(), {}, earlier, refusal,
                                       index == 3 ? no_room : board.steps()))
          << names[index];
      board.files().attach_bulletin_stream(files[index], streams[index]);
      write_text(streams[index], "new " + names[index]);
      EXPECT_TRUE(flush_out_stream(streams[index]));
      EXPECT_TRUE(board.files().finish_bulletin(files[index]));
      all.push_back(&files[index]);
    }
    EXPECT_EQ(files[3].kind, BulletinKind::kInPlace);
  }
  ~FourBulletins() {
    for (BulletinFile& file : files) board.files().discard_bulletin(file);
  }
  bool commit(BulletinSteps& steps, std::size_t& first_failed, CommitWatcher& watcher) {
    CommitOptions options;
    options.watcher = &watcher;
    return commit_bulletin_files(all, first_failed, steps, options);
  }

  Board& board;
  const std::array<std::string, 4> names = {"A.ANS", "B.TXT", "C.RIP", "D.ANS"};
  std::array<BulletinFile, 4> files;
  std::array<OutStream, 4> streams;
  std::vector<BulletinFile*> all;
  std::vector<std::string> before;
};

// Promises 1, 3 and 5. A commit fails (C.RIP cannot be placed, or D.ANS cannot be written in
// place); then each call of its undo fails in turn as well. Every old bulletin is at its name or
// at the backup named to the watcher, which still holds it; a new bulletin is gone or named; the
// file of someone else's is there; nothing else is left beside them but a leftover whose removal
// failed, which holds one of the run's texts.
TEST_P(Transaction, Promise1And3And5EveryFaultOfTheUndoKeepsEveryOldBulletinAtItsNameOrItsBackup) {
  struct FirstFault {
    Step step;
    int nth;
    std::size_t index;  // of the bulletin that fails
  };
  std::size_t told_cases = 0;
  for (const FirstFault first :
       {FirstFault{Step::kPlace, 3, 2}, FirstFault{Step::kWriteOver, 1, 3}}) {
    // The calls of the undo: those after the first fault, in a commit with no second one.
    std::vector<std::pair<Step, int>> undo;
    {
      const std::unique_ptr<Board> board = GetParam().make();
      FourBulletins run(*board);
      FailingSteps failing(board->steps());
      failing.fail_step = first.step;
      failing.fail_at = first.nth;
      test_boards::TellingWatcher watcher;
      std::size_t first_failed = 99;
      EXPECT_FALSE(run.commit(failing, first_failed, watcher));
      EXPECT_EQ(first_failed, first.index);
      EXPECT_TRUE(watcher.left.empty());
      const std::vector<std::pair<Step, int>> all = every_failure(failing.calls);
      const auto at = std::find(all.begin(), all.end(), std::pair(first.step, first.nth));
      ASSERT_NE(at, all.end());
      undo.assign(at + 1, all.end());
    }
    std::set<Step> undone_steps;
    for (const auto& [step, nth] : undo) undone_steps.insert(step);
    EXPECT_TRUE(undone_steps.contains(Step::kIdentity) && undone_steps.contains(Step::kRestore) &&
                undone_steps.contains(Step::kRemoveTarget))
        << name_of(first.step);
    if (first.step == Step::kWriteOver) {
      EXPECT_TRUE(undone_steps.contains(Step::kWriteOver)) << "the write-back";
    }
    for (const auto& [step, nth] : undo) {
      SCOPED_TRACE(std::string(name_of(first.step)) + " failed, then " + name_of(step) + " #" +
                   std::to_string(nth));
      const std::unique_ptr<Board> board = GetParam().make();
      FourBulletins run(*board);
      FailingSteps failing(board->steps());
      failing.fail_step = first.step;
      failing.fail_at = first.nth;
      failing.when_failing = [&, step = step, nth = nth] {
        failing.fail_step = step;
        failing.fail_at = nth;
        failing.when_failing = nullptr;
      };
      test_boards::TellingWatcher watcher;
      std::size_t first_failed = 99;
      EXPECT_FALSE(run.commit(failing, first_failed, watcher));
      EXPECT_EQ(first_failed, first.index);
      ASSERT_TRUE(failing.failed.has_value());
      EXPECT_EQ(failing.failed->step, step) << "the second fault was met";
      std::map<std::size_t, std::string> left;
      for (const auto& [index, backup] : watcher.left) left[index] = backup;
      if (!left.empty()) ++told_cases;
      std::set<std::string> allowed(run.before.begin(), run.before.end());
      for (std::size_t index = 0; index < run.names.size(); ++index) {
        const std::string& name = run.names[index];
        const bool is_new = index == 1;
        if (!left.contains(index)) {
          EXPECT_EQ(board->read(name),
                    is_new ? std::nullopt : std::optional<std::string>("old " + name));
          continue;
        }
        allowed.insert(name);
        const std::string& backup = left[index];
        if (is_new || index == 3) {
          EXPECT_EQ(backup, "") << name << ": new, or written in place: no backup";
        } else {
          ASSERT_NE(backup, "") << name;
          // The board names a file by its name in the board's folder; the disk's backups are
          // named by their whole paths (with backslashes on Windows).
          const std::string backup_name = backup.substr(backup.find_last_of("/\\") + 1);
          EXPECT_EQ(board->read(backup_name), "old " + name) << name << " at " << backup;
          allowed.insert(backup_name);
        }
      }
      EXPECT_EQ(board->read("OTHER.TXT"), "someone else's");
      for (const std::string& name : board->names()) {
        if (allowed.contains(name)) continue;
        EXPECT_EQ(step, Step::kRemoveTemporary) << name << " left beside the bulletins";
        const std::optional<std::string> bytes = board->read(name);
        ASSERT_TRUE(bytes.has_value()) << name;
        EXPECT_TRUE(bytes->starts_with("old ") || bytes->starts_with("new ")) << name;
      }
    }
  }
  EXPECT_GT(told_cases, 0u);
}

// Promise 1: a "committed" mark that may not be on the disk fails the commit, after every
// bulletin is placed. Once "committing" is marked again, every bulletin is put back; where that
// mark fails too, every bulletin stays new and each old one at its backup, all told to the
// watcher as not put back.
TEST_P(Transaction, Promise1ACommittedMarkThatMayNotBeOnTheDiskFailsTheCommit) {
  for (const bool marked_again : {true, false}) {
    SCOPED_TRACE(marked_again ? "committing marked again" : "that mark fails too");
    const std::unique_ptr<Board> board = GetParam().make();
    BulletinRun run(*board);
    FailingSteps failing(board->steps());
    failing.fail_step = Step::kMark;
    failing.fail_at = 2;
    if (!marked_again) failing.when_failing = [&] { failing.fail_at = 3; };
    test_boards::TellingWatcher watcher;
    std::size_t first_failed = 99;
    EXPECT_FALSE(run.commit(failing, first_failed, &watcher));
    EXPECT_EQ(first_failed, 0u);
    EXPECT_EQ(std::count_if(failing.calls.begin(), failing.calls.end(),
                            [](const Call& call) { return call.step == Step::kMark; }),
              3)
        << "committing, committed, committing again";
    if (marked_again) {
      run.expect_old();
      EXPECT_TRUE(watcher.left.empty());
      continue;
    }
    run.expect_new();
    std::vector<std::string> names = run.names;
    ASSERT_EQ(watcher.left.size(), 3u);
    for (const auto& [index, backup] : watcher.left) {
      if (index == 1) {
        EXPECT_EQ(backup, "") << "B.TXT is new";
        continue;
      }
      ASSERT_NE(backup, "") << run.names[index];
      const std::string backup_name = backup.substr(backup.find_last_of("/\\") + 1);
      EXPECT_EQ(board->read(backup_name), "old " + run.names[index]);
      names.push_back(backup_name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(board->names(), names) << "nothing else beside the bulletins";
  }
}

}  // namespace
}  // namespace korven::commit
