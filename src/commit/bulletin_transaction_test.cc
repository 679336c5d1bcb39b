// The commit of bulletins with its steps failing one at a time: on the memory file system and on
// this system's disk, every step of every bulletin failed in turn leaves every bulletin old or
// every one new, and a rollback never touches what another run has put in place meanwhile.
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

class Transaction : public ::testing::TestWithParam<BoardKind> {};

// The calls of a commit that goes well, or of one whose last placing fails; placed_told counts
// the places that told which file they put at the target.
std::vector<Call> calls_of(const MakeBoard& make, bool last_place_fails,
                           int* placed_told = nullptr) {
  const std::unique_ptr<Board> board = make();
  BulletinRun run(*board);
  FailingSteps steps(board->steps());
  if (last_place_fails) {
    steps.fail_step = Step::kPlace;
    steps.fail_at = 3;
  }
  std::size_t first_failed = 0;
  run.commit(steps, first_failed);
  if (placed_told != nullptr) *placed_told = steps.placed_told;
  return steps.calls;
}

// The nth call of each step in calls, once each: every failure a commit can meet.
std::vector<std::pair<Step, int>> every_failure(const std::vector<Call>& calls) {
  std::map<Step, int> seen;
  std::vector<std::pair<Step, int>> failures;
  for (const Call& call : calls) failures.emplace_back(call.step, ++seen[call.step]);
  return failures;
}

TEST_P(Transaction, EveryFailingStepLeavesEveryBulletinOldOrEveryOneNew) {
  int placed_told = 0;
  const std::vector<Call> calls = calls_of(GetParam().make, false, &placed_told);
  for (const Step must_be_taken : {Step::kFlush, Step::kPlace, Step::kIdentity}) {
    // Which file was placed is told by place, or else looked up at the target.
    const int told = must_be_taken == Step::kIdentity ? placed_told : 0;
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [&](const Call& call) { return call.step == must_be_taken; }) +
                  told,
              3)
        << name_of(must_be_taken) << " for every bulletin";
  }
  for (const auto& [step, nth] : every_failure(calls)) {
    SCOPED_TRACE(std::string(name_of(step)) + " #" + std::to_string(nth));
    const std::unique_ptr<Board> board = GetParam().make();
    BulletinRun run(*board);
    FailingSteps failing(board->steps());
    failing.fail_step = step;
    failing.fail_at = nth;
    std::size_t first_failed = 99;
    const bool committed = run.commit(failing, first_failed);
    ASSERT_TRUE(failing.failed.has_value());
    if (step == Step::kRemoveTemporary) {
      // The old file beside a bulletin already replaced could not go: the commit stands.
      EXPECT_TRUE(committed);
      run.expect_new();
    } else {
      EXPECT_FALSE(committed);
      // A mark has no bulletin of its own: the first one is told.
      EXPECT_EQ(first_failed, step == Step::kMark ? 0u : run.index_of(failing.failed->target));
      run.expect_old();
    }
  }
}

TEST_P(Transaction, EveryTemporaryIsFlushedBeforeAnyIsPlaced) {
  const std::vector<Call> calls = calls_of(GetParam().make, false);
  const auto first_place = std::find_if(calls.begin(), calls.end(),
                                        [](const Call& call) { return call.step == Step::kPlace; });
  EXPECT_EQ(std::count_if(calls.begin(), first_place,
                          [](const Call& call) { return call.step == Step::kFlush; }),
            3);
}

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

// What a failed step of opening a bulletin refuses it for: a guarded file or an earlier
// bulletin that could not be told apart from the target may be it.
BulletinRefusal refusal_for(Step step) {
  return step == Step::kLeadsToTarget || step == Step::kSamePlace ? BulletinRefusal::kOwnFile
                                                                   : BulletinRefusal::kCannotCreate;
}

// Opens the run's bulletins in turn as the run does, each checked against the ones before it
// and against the colour file, guarded by its path and not there. The index of the first one
// refused, or files.size().
std::size_t open_run(Board& board, std::span<const std::string> names, BulletinSteps& steps,
                     std::span<BulletinFile> files, BulletinRefusal& refusal) {
  const std::string colours = board.path("KORVEN.COL");
  const std::array<const char*, 1> guarded_paths = {colours.c_str()};
  const GuardedFiles guarded{{}, guarded_paths};
  std::vector<const BulletinFile*> earlier;
  for (std::size_t index = 0; index < files.size(); ++index) {
    const std::string path = board.path(names[index]);
    if (!create_bulletin_file(files[index], path.c_str(), guarded, earlier, refusal, steps)) {
      return index;
    }
    earlier.push_back(&files[index]);
  }
  return files.size();
}

// Every call of opening the run's bulletins failed in turn, where the folder takes temporaries
// and where it takes none (every bulletin there already and opened in place): that bulletin is
// refused for its reason, the ones opened before it are discarded as the run discards them, and
// every bulletin is old with nothing beside it.
TEST_P(Transaction, EveryFailingStepOfOpeningRefusesThatBulletinAndLeavesEveryOneOld) {
  const std::array<std::string, 3> names = {"A.ANS", "B.TXT", "C.RIP"};
  const auto open = [&](bool no_room,
                        std::optional<std::pair<Step, int>> failure) -> std::vector<Call> {
    const std::unique_ptr<Board> board = GetParam().make();
    const std::vector<std::string> old = {"A.ANS", no_room ? "B.TXT" : "", "C.RIP"};
    for (const std::string& name : old) {
      if (!name.empty()) board->write(name, "old " + name);
    }
    const std::vector<std::string> before = board->names();
    FailingSteps failing(board->steps());
    failing.no_room = no_room;
    if (failure) std::tie(failing.fail_step, failing.fail_at) = *failure;
    std::array<BulletinFile, 3> files;
    BulletinRefusal refusal = BulletinRefusal::kUnsafeLink;  // none that a step's failure gives
    const std::size_t refused = open_run(*board, names, failing, files, refusal);
    if (!failure) {
      EXPECT_EQ(refused, files.size());
      for (const BulletinFile& file : files) {
        EXPECT_EQ(file.kind, no_room ? BulletinKind::kInPlace : BulletinKind::kFile);
      }
    } else if (failing.failed) {
      const auto named = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
        return failing.failed->target.ends_with(name);
      });
      EXPECT_EQ(refused, static_cast<std::size_t>(named - names.begin()));
      EXPECT_EQ(refusal, refusal_for(failure->first));
      if (refused < files.size()) {
        EXPECT_EQ(files[refused].kind, BulletinKind::kNone);
        EXPECT_EQ(files[refused].fd, -1);
      }
    } else {
      ADD_FAILURE() << "the failing call was not made";
    }
    // The run refused a bulletin ends: every one is discarded, those opened before it too.
    for (BulletinFile& file : files) board->files().discard_bulletin(file);
    for (const std::string& name : names) {
      const bool was_old = std::find(old.begin(), old.end(), name) != old.end();
      EXPECT_EQ(board->read(name), was_old ? std::optional<std::string>("old " + name)
                                           : std::nullopt);
    }
    EXPECT_EQ(board->names(), before) << "nothing left beside the bulletins";
    return failing.calls;
  };
  std::set<Step> failed;
  for (const bool no_room : {false, true}) {
    for (const auto& [step, nth] : every_failure(open(no_room, std::nullopt))) {
      SCOPED_TRACE(std::string(no_room ? "in place, " : "temporaries, ") + name_of(step) + " #" +
                   std::to_string(nth));
      open(no_room, std::pair(step, nth));
      failed.insert(step);
    }
  }
  EXPECT_EQ(failed, (std::set<Step>{Step::kResolve, Step::kLeadsToTarget, Step::kSamePlace,
                                    Step::kMakeTemporary, Step::kOpenInPlace,
                                    Step::kKeepPermissions}));
}

class Watcher final : public CommitWatcher {
 public:
  void waiting_for(std::size_t index) override { told.push_back(index); }
  std::vector<std::size_t> told;
};

TEST_P(Transaction, ABusyBulletinIsWaitedForWithinTheBound) {
  struct Case {
    Step busy_step;
    int busy_for;  // calls that find it busy
    bool committed;
    std::size_t waited_for;
  };
  // A wait of 1000 ms, tried again every 250 ms: four more tries after the first.
  // The old files replaced are removed last to first: C.RIP's first.
  for (const Case& c : {Case{Step::kPlace, 4, true, 0}, Case{Step::kPlace, 5, false, 0},
                        Case{Step::kRemoveTemporary, 2, true, 2}}) {
    SCOPED_TRACE(std::string(name_of(c.busy_step)) + " busy " + std::to_string(c.busy_for));
    const std::unique_ptr<Board> board = GetParam().make();
    BulletinRun run(*board);
    FailingSteps failing(board->steps());
    failing.busy_step = c.busy_step;
    failing.busy_for = c.busy_for;
    Watcher watcher;
    CommitOptions options;
    options.busy_wait_ms = 1000;
    options.watcher = &watcher;
    std::vector<BulletinFile*> all;
    for (BulletinFile& file : run.files) all.push_back(&file);
    std::size_t first_failed = 99;
    EXPECT_EQ(commit_bulletin_files(all, first_failed, failing, options), c.committed);
    EXPECT_EQ(watcher.told, std::vector<std::size_t>{c.waited_for});
    EXPECT_LE(failing.paused_ms, 1000u);
    if (c.committed) {
      run.expect_new();
    } else {
      EXPECT_EQ(first_failed, 0u);
      run.expect_old();
    }
  }
}

TEST_P(Transaction, MoreBulletinsThanTheLimitAreRefusedWhole) {
  const std::unique_ptr<Board> board = GetParam().make();
  const std::vector<std::string> before = board->names();
  // As many as one commit takes, then one more: a bulletin that is not a file.
  std::array<BulletinFile, kMaxBulletins + 1> files;
  std::array<OutStream, kMaxBulletins> streams;
  std::vector<BulletinFile*> all;
  for (std::size_t index = 0; index < kMaxBulletins; ++index) {
    const std::string path = board->path("B" + std::to_string(index) + ".TXT");
    BulletinRefusal refusal{};
    ASSERT_TRUE(board->files().create_bulletin(files[index], path.c_str(), {}, {}, refusal));
    board->files().attach_bulletin_stream(files[index], streams[index]);
    write_text(streams[index], "new");
    ASSERT_TRUE(flush_out_stream(streams[index]));
    ASSERT_TRUE(board->files().finish_bulletin(files[index]));
    all.push_back(&files[index]);
  }
  all.push_back(&files[kMaxBulletins]);
  std::size_t first_failed = 0;
  EXPECT_FALSE(commit_bulletin_files(all, first_failed, board->steps()));
  EXPECT_EQ(first_failed, kMaxBulletins);
  EXPECT_EQ(board->names(), before);
  for (BulletinFile& file : files) board->files().discard_bulletin(file);
}

// With an in-place bulletin among them (its old content small enough to be kept), every call
// failed in turn, write_over's among them, still leaves every bulletin old or every one new.
TEST_P(Transaction, EveryFailingStepWithAnInPlaceBulletinLeavesAllOldOrAllNew) {
  const auto commit = [this](std::optional<Step> step, int nth, std::vector<Call>* calls) {
    const std::unique_ptr<Board> board = GetParam().make();
    board->write("IN.ANS", "old IN.ANS");
    board->write("OLD.TXT", "old OLD.TXT");
    const std::array<std::string, 3> names = {"IN.ANS", "OLD.TXT", "NEW.RIP"};
    std::array<BulletinFile, 3> files;
    std::array<OutStream, 3> streams;
    std::vector<BulletinFile*> all;
    // IN.ANS as in a folder that takes no temporary; the others beside their temporaries.
    FailingSteps no_room(board->steps());
    no_room.no_room = true;
    for (std::size_t index = 0; index < files.size(); ++index) {
      BulletinRefusal refusal{};
      const std::vector<const BulletinFile*> earlier(all.begin(), all.end());
      const std::string path = board->path(names[index]);
      EXPECT_TRUE(create_bulletin_file(files[index], path.c_str(), {}, earlier, refusal,
                                       index == 0 ? no_room : board->steps()));
      board->files().attach_bulletin_stream(files[index], streams[index]);
      write_text(streams[index], "new " + names[index]);
      EXPECT_TRUE(flush_out_stream(streams[index]));
      EXPECT_TRUE(board->files().finish_bulletin(files[index]));
      all.push_back(&files[index]);
    }
    EXPECT_EQ(files[0].kind, BulletinKind::kInPlace);
    FailingSteps failing(board->steps());
    failing.fail_step = step;
    failing.fail_at = nth;
    std::size_t first_failed = 99;
    const bool committed = commit_bulletin_files(all, first_failed, failing);
    if (calls != nullptr) *calls = failing.calls;
    const bool all_new = board->read("IN.ANS") == "new IN.ANS" &&
                         board->read("OLD.TXT") == "new OLD.TXT" &&
                         board->read("NEW.RIP") == "new NEW.RIP";
    const bool all_old = board->read("IN.ANS") == "old IN.ANS" &&
                         board->read("OLD.TXT") == "old OLD.TXT" && !board->read("NEW.RIP");
    EXPECT_EQ(committed, all_new);
    EXPECT_EQ(!committed, all_old);
    for (BulletinFile& file : files) board->files().discard_bulletin(file);
    // An old file that could not be removed may stay beside its replacement; nothing else does.
    const std::size_t bulletins = committed ? 3 : 2;
    const std::size_t left_over = step == Step::kRemoveTemporary ? 1 : 0;
    EXPECT_GE(board->names().size(), bulletins);
    EXPECT_LE(board->names().size(), bulletins + left_over)
        << ::testing::PrintToString(board->names());
  };
  std::vector<Call> calls;
  commit(std::nullopt, 0, &calls);
  std::map<Step, int> seen;
  bool wrote_over = false;
  for (const Call& call : calls) {
    const int nth = ++seen[call.step];
    wrote_over = wrote_over || call.step == Step::kWriteOver;
    SCOPED_TRACE(std::string(name_of(call.step)) + " #" + std::to_string(nth));
    commit(call.step, nth, nullptr);
  }
  EXPECT_TRUE(wrote_over);
}

// Promise 6: an in-place bulletin whose old content is larger than can be kept could not be put
// back whole, nor written back but cut short over a complete new one: it is refused. One whose
// old content just fits is opened.
TEST_P(Transaction, Promise6AnInPlaceBulletinWhoseOldContentCannotAllBeKeptIsRefused) {
  for (const std::size_t size : {kBulletinRoom + 1, kBulletinRoom + 5000, kBulletinRoom}) {
    SCOPED_TRACE(size);
    const std::unique_ptr<Board> board = GetParam().make();
    const std::string old(size, 'o');
    board->write("BIG.ANS", old);
    const std::vector<std::string> before = board->names();
    FailingSteps no_room(board->steps());
    no_room.no_room = true;
    BulletinFile file;
    BulletinRefusal refusal = BulletinRefusal::kOwnFile;
    const std::string path = board->path("BIG.ANS");
    const bool opened = create_bulletin_file(file, path.c_str(), {}, {}, refusal, no_room);
    EXPECT_EQ(opened, size <= kBulletinRoom);
    if (opened) {
      EXPECT_EQ(file.kind, BulletinKind::kInPlace);
    } else {
      EXPECT_EQ(refusal, BulletinRefusal::kCannotCreate);
      EXPECT_EQ(file.kind, BulletinKind::kNone);
      EXPECT_EQ(file.fd, -1);
    }
    board->files().discard_bulletin(file);
    EXPECT_EQ(board->read("BIG.ANS"), old);
    EXPECT_EQ(board->names(), before);
  }
}

// Promise 6: the in-place bulletins are written only once every other bulletin is in place, so a
// failure before them leaves them unwritten; one that is written is told to the watcher.
TEST_P(Transaction, Promise6InPlaceBulletinsAreWrittenLastAndTold) {
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "OLD.TXT cannot be placed" : "commit");
    const std::unique_ptr<Board> board = GetParam().make();
    board->write("IN.ANS", "old IN.ANS");
    board->write("OLD.TXT", "old OLD.TXT");
    std::array<BulletinFile, 2> files;
    std::array<OutStream, 2> streams;
    const std::array<std::string, 2> names = {"IN.ANS", "OLD.TXT"};
    FailingSteps no_room(board->steps());
    no_room.no_room = true;
    for (std::size_t index = 0; index < files.size(); ++index) {
      BulletinRefusal refusal{};
      const std::string path = board->path(names[index]);
      ASSERT_TRUE(create_bulletin_file(files[index], path.c_str(), {}, {}, refusal,
                                       index == 0 ? no_room : board->steps()));
      board->files().attach_bulletin_stream(files[index], streams[index]);
      write_text(streams[index], "new " + names[index]);
      ASSERT_TRUE(flush_out_stream(streams[index]));
      ASSERT_TRUE(board->files().finish_bulletin(files[index]));
    }
    ASSERT_EQ(files[0].kind, BulletinKind::kInPlace);
    FailingSteps failing(board->steps());
    if (fails) {
      failing.fail_step = Step::kPlace;
      failing.fail_at = 1;
    }
    test_boards::TellingWatcher watcher;
    CommitOptions options;
    options.watcher = &watcher;
    std::vector<BulletinFile*> all = {&files[0], &files[1]};
    std::size_t first_failed = 99;
    EXPECT_EQ(commit_bulletin_files(all, first_failed, failing, options), !fails);
    const bool wrote = std::any_of(failing.calls.begin(), failing.calls.end(),
                                   [](const Call& call) { return call.step == Step::kWriteOver; });
    EXPECT_EQ(wrote, !fails);
    for (const std::string& name : names) {
      EXPECT_EQ(board->read(name), (fails ? "old " : "new ") + name);
    }
    EXPECT_EQ(watcher.in_place, fails ? std::vector<std::size_t>{} : std::vector<std::size_t>{0});
    EXPECT_TRUE(watcher.left.empty());
    for (BulletinFile& file : files) board->files().discard_bulletin(file);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, Transaction,
    ::testing::Values(BoardKind{"memory", [] { return std::make_unique<MemoryBoard>(); }},
                      BoardKind{"disk", [] { return std::make_unique<DiskBoard>(); }}),
    [](const ::testing::TestParamInfo<BoardKind>& board) { return std::string(board.param.name); });

TEST(Transaction, TheLimitTakesEveryBulletinOfARun) {
  const std::unique_ptr<Board> board = std::make_unique<DiskBoard>();
  std::array<BulletinFile, kMaxBulletins> files;
  std::vector<BulletinFile*> all;
  for (std::size_t index = 0; index < kMaxBulletins; ++index) {
    const std::string path = board->path("B" + std::to_string(index) + ".TXT");
    BulletinRefusal refusal{};
    ASSERT_TRUE(create_bulletin_file(files[index], path.c_str(), {}, {}, refusal));
    ASSERT_TRUE(finish_bulletin_file(files[index]));
    all.push_back(&files[index]);
  }
  std::size_t first_failed = 0;
  EXPECT_TRUE(commit_bulletin_files(all, first_failed));
  EXPECT_EQ(board->names().size(), kMaxBulletins);
}

}  // namespace
}  // namespace korven::commit
