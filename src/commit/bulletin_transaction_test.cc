// The commit of bulletins with its steps failing one at a time, on the memory file system and on
// this system's disk: every step of every bulletin failed in turn leaves every bulletin old or
// every one new, a busy bulletin is waited for, and a commit takes as many bulletins as a run
// has. The promises of bulletin_transaction.cc have files of their own beside this one.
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
