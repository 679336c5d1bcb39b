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

#include "platform/bulletin_file.h"
#include "platform/memory_file_system.h"
#include "tests/support/bulletin_boards.h"

namespace korven::platform {
namespace {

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
      EXPECT_EQ(first_failed, run.index_of(failing.failed->target));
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

TEST_P(Transaction, AFailedUndoLosesNoOldBulletin) {
  // The last placing fails; then each step of the undo fails in turn. The bulletin whose undo
  // failed may keep its new content, but every other one is old.
  const std::vector<Call> calls = calls_of(GetParam().make, true);
  const std::vector<std::pair<Step, int>> failures = every_failure(calls);
  const auto failed_place =
      std::find_if(calls.begin(), calls.end(), [places = 0](const Call& call) mutable {
        return call.step == Step::kPlace && ++places == 3;
      });
  ASSERT_NE(failed_place, calls.end());
  // Only the calls of the undo: those after the failed place.
  for (std::size_t at = static_cast<std::size_t>(failed_place - calls.begin()) + 1;
       at < failures.size(); ++at) {
    const auto& [step, nth] = failures[at];
    if (step != Step::kRestore && step != Step::kRemoveTarget && step != Step::kIdentity) continue;
    SCOPED_TRACE(std::string(name_of(step)) + " #" + std::to_string(nth));
    const std::unique_ptr<Board> board = GetParam().make();
    BulletinRun run(*board);
    FailingSteps failing(board->steps());
    std::size_t first_failed = 99;
    failing.fail_step = Step::kPlace;
    failing.fail_at = 3;
    failing.when_failing = [&] {
      failing.fail_step = step;
      failing.fail_at = nth;
      failing.when_failing = nullptr;
    };
    EXPECT_FALSE(run.commit(failing, first_failed));
    EXPECT_EQ(first_failed, 2u);
    ASSERT_TRUE(failing.failed.has_value());
    const std::size_t stuck = run.index_of(failing.failed->target);
    ASSERT_LT(stuck, 2u);
    const std::size_t other = 1 - stuck;
    EXPECT_EQ(board->read(run.names[stuck]), "new " + run.names[stuck]);
    EXPECT_EQ(board->read(run.names[other]),
              other == 0 ? std::optional<std::string>("old A.ANS") : std::nullopt);
    EXPECT_EQ(board->read("C.RIP"), "old C.RIP");
  }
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
  return step == Step::kLeadsToTarget || step == Step::kSamePlace ? BulletinRefusal::kHeld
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

// An in-place bulletin (its folder takes no temporary) cannot always be put back whole: its old
// content is kept only up to 64 KiB. It is therefore written only once every other bulletin is
// in place.
TEST(Transaction, InPlaceBulletinsAreWrittenOnlyOnceTheOthersArePlaced) {
  MemoryBoard board;
  board.close_folder("closed");
  const std::string large_old(kBulletinRoom + 1000, 'o');
  board.write("closed/BIG.ANS", large_old);
  board.write("OLD.TXT", "old OLD.TXT");
  std::array<BulletinFile, 2> files;
  std::array<OutStream, 2> streams;
  const std::array<const char*, 2> paths = {"closed/BIG.ANS", "OLD.TXT"};
  for (std::size_t index = 0; index < files.size(); ++index) {
    BulletinRefusal refusal{};
    ASSERT_TRUE(board.files().create_bulletin(files[index], paths[index], {}, {}, refusal));
    board.files().attach_bulletin_stream(files[index], streams[index]);
    write_text(streams[index], "new");
    ASSERT_TRUE(flush_out_stream(streams[index]));
    ASSERT_TRUE(board.files().finish_bulletin(files[index]));
  }
  ASSERT_EQ(files[0].kind, BulletinKind::kInPlace);
  ASSERT_FALSE(files[0].previous_kept);
  FailingSteps failing(board.steps());
  failing.fail_step = Step::kPlace;
  failing.fail_at = 1;
  std::vector<BulletinFile*> all = {&files[0], &files[1]};
  std::size_t first_failed = 99;
  EXPECT_FALSE(commit_bulletin_files(all, first_failed, failing));
  EXPECT_EQ(first_failed, 1u);
  EXPECT_EQ(board.read("closed/BIG.ANS"), large_old);
  EXPECT_EQ(board.read("OLD.TXT"), "old OLD.TXT");
  for (BulletinFile& file : files) board.files().discard_bulletin(file);
}

}  // namespace
}  // namespace korven::platform
