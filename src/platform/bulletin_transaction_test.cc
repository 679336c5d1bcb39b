// The commit of bulletins with its steps failing one at a time: on the memory file system and on
// this system's disk, every step of every bulletin failed in turn leaves every bulletin old or
// every one new, and a rollback never touches what another run has put in place meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bulletin_file.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"
#include "tests/support/program_run.h"

namespace korven::platform {
namespace {

enum class Step {
  kFlush,
  kIdentity,
  kPlace,
  kRestore,
  kRemoveTarget,
  kRemoveTemporary,
  kWriteOver,
  kMakeTemporary,
  kKeepPermissions,
};

const char* name_of(Step step) {
  constexpr const char* kNames[] = {"flush",         "identity_at_target", "place",
                                    "restore",       "remove_target",      "remove_temporary",
                                    "write_over",    "make_temporary",     "keep_permissions"};
  return kNames[static_cast<int>(step)];
}

struct Call {
  Step step;
  std::string target;  // the bulletin's target path
};

// The steps of a file system, with the `fail_at`-th call of one step failed (a busy step
// counts as failed only when it still is once the wait is over) and every call recorded.
class FailingSteps final : public BulletinSteps {
 public:
  explicit FailingSteps(BulletinSteps& inner) : inner_(inner) {}

  std::optional<Step> fail_step;
  int fail_at = 0;
  std::function<void()> when_failing;  // what happens meanwhile, at the failing call
  std::vector<Call> calls;
  std::optional<Call> failed;
  // The first busy_for calls of busy_step are busy, as a file another program holds open.
  std::optional<Step> busy_step;
  int busy_for = 0;
  std::uint32_t paused_ms = 0;  // the waits, which take no time here

  Found resolve(BulletinFile& file, const char* path) override {
    return inner_.resolve(file, path);
  }
  bool leads_to_target(const BulletinFile& file, const char* path) override {
    return inner_.leads_to_target(file, path);
  }
  bool same_place(const BulletinFile& file, const BulletinFile& other) override {
    return inner_.same_place(file, other);
  }
  Made make_temporary(BulletinFile& file) override {
    return fails(Step::kMakeTemporary, file) ? Made::kFailed : inner_.make_temporary(file);
  }
  bool open_in_place(BulletinFile& file) override { return inner_.open_in_place(file); }
  StepOutcome keep_permissions(BulletinFile& file) override {
    return step(Step::kKeepPermissions, file, [&] { return inner_.keep_permissions(file); });
  }
  StepOutcome flush(BulletinFile& file) override {
    return step(Step::kFlush, file, [&] { return inner_.flush(file); });
  }
  FileIdentity identity_at_target(const BulletinFile& file) override {
    if (fails(Step::kIdentity, file)) return {};
    return inner_.identity_at_target(file);
  }
  StepOutcome place(BulletinFile& file) override {
    return step(Step::kPlace, file, [&] { return inner_.place(file); });
  }
  StepOutcome restore(BulletinFile& file) override {
    return step(Step::kRestore, file, [&] { return inner_.restore(file); });
  }
  StepOutcome remove_target(BulletinFile& file) override {
    return step(Step::kRemoveTarget, file, [&] { return inner_.remove_target(file); });
  }
  StepOutcome remove_temporary(BulletinFile& file) override {
    // A failed removal leaves its file and forgets its name, as the system's steps do.
    if (fails(Step::kRemoveTemporary, file)) {
      file.temporary_path[0] = '\0';
      return StepOutcome::kFailed;
    }
    return step(Step::kRemoveTemporary, file, [&] { return inner_.remove_temporary(file); },
                false);
  }
  StepOutcome write_over(BulletinFile& file, std::string_view bytes) override {
    return step(Step::kWriteOver, file, [&] { return inner_.write_over(file, bytes); });
  }
  void hold_interrupts() override { inner_.hold_interrupts(); }
  void release_interrupts() override { inner_.release_interrupts(); }
  void pause(std::uint32_t milliseconds) override { paused_ms += milliseconds; }
  void discard(BulletinFile& file) override { inner_.discard(file); }

 private:
  bool fails(Step kind, const BulletinFile& file) {
    calls.push_back({kind, file.target_path.data()});
    const auto count = std::count_if(calls.begin(), calls.end(),
                                     [kind](const Call& call) { return call.step == kind; });
    if (fail_step != kind || count != fail_at) return false;
    failed = calls.back();
    if (when_failing) when_failing();
    return true;
  }
  template <typename Inner>
  StepOutcome step(Step kind, BulletinFile& file, Inner inner, bool may_fail = true) {
    if (may_fail && fails(kind, file)) return StepOutcome::kFailed;
    if (busy_step == kind && busy_for > 0) {
      --busy_for;
      return StepOutcome::kBusy;
    }
    return inner();
  }

  BulletinSteps& inner_;
};

// Where the bulletins are: files by name, read and written as another program would.
class Board {
 public:
  virtual ~Board() = default;
  virtual FileSystem& files() = 0;
  virtual BulletinSteps& steps() = 0;
  virtual std::string path(const std::string& name) = 0;
  virtual void write(const std::string& name, const std::string& bytes) = 0;
  virtual std::optional<std::string> read(const std::string& name) = 0;
  virtual std::vector<std::string> names() = 0;  // every file, sorted
};

class MemoryBoard final : public Board {
 public:
  MemoryBoard() {
    for (std::size_t index = 0; index < kMaxBulletins; ++index) {
      rooms_[index].assign(kBulletinRoom, '\0');
      disk_.bulletin_rooms[index] = rooms_[index];
    }
  }
  FileSystem& files() override { return disk_; }
  BulletinSteps& steps() override { return disk_.steps(); }
  std::string path(const std::string& name) override { return name; }
  void write(const std::string& name, const std::string& bytes) override {
    const std::string& kept = contents_.emplace_back(bytes);
    const std::size_t slash = name.rfind('/');
    const bool closed = slash != std::string::npos && find_memory_file(disk_, name.substr(0, slash));
    if (slash != std::string::npos && !closed) {
      ASSERT_TRUE(add_memory_file(disk_, name.substr(0, slash), {}, MemoryFileKind::kFolder));
    }
    ASSERT_TRUE(add_memory_file(disk_, name, kept));
  }
  // Files in folder may be written over, but no file may be added there.
  void close_folder(const std::string& folder) {
    ASSERT_TRUE(add_memory_file(disk_, folder, {}, MemoryFileKind::kClosedFolder));
  }
  std::optional<std::string> read(const std::string& name) override {
    const MemoryFile* file = find_memory_file(disk_, name);
    if (file == nullptr) return std::nullopt;
    return std::string(file->bytes.begin(), file->bytes.end());
  }
  std::vector<std::string> names() override {
    std::vector<std::string> names;
    for (std::size_t index = 0; index < disk_.file_count; ++index) {
      if (disk_.files[index].kind != MemoryFileKind::kFolder &&
          disk_.files[index].kind != MemoryFileKind::kClosedFolder) {
        names.emplace_back(disk_.files[index].path.view());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  MemoryFileSystem disk_;
  std::array<std::string, kMaxBulletins> rooms_;
  std::deque<std::string> contents_;
};

class DiskBoard final : public Board {
 public:
  FileSystem& files() override { return disk_file_system(); }
  BulletinSteps& steps() override { return disk_bulletin_steps(); }
  std::string path(const std::string& name) override { return folder_.file(name); }
  // Written beside and renamed into place, as another run puts its complete bulletin there.
  void write(const std::string& name, const std::string& bytes) override {
    folder_.write("incoming", bytes);
    std::filesystem::rename(folder_.file("incoming"), folder_.file(name));
  }
  std::optional<std::string> read(const std::string& name) override {
    if (!folder_.exists(name)) return std::nullopt;
    return folder_.read(name);
  }
  std::vector<std::string> names() override {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  testing::ScratchFolder folder_;
};

// A run's bulletins on a board: A.ANS and C.RIP replace old ones, B.TXT is new.
struct BulletinRun {
  explicit BulletinRun(Board& on) : board(on) {
    for (const std::string name : {"A.ANS", "C.RIP"}) board.write(name, "old " + name);
    before = board.names();
    for (std::size_t index = 0; index < names.size(); ++index) {
      BulletinRefusal refusal{};
      std::vector<const BulletinFile*> earlier;
      for (std::size_t other = 0; other < index; ++other) earlier.push_back(&files[other]);
      const std::string path = board.path(names[index]);
      EXPECT_TRUE(
          board.files().create_bulletin(files[index], path.c_str(), {}, earlier, refusal))
          << names[index];
      board.files().attach_bulletin_stream(files[index], streams[index]);
      write_text(streams[index], "new " + names[index]);
      EXPECT_TRUE(flush_out_stream(streams[index]));
      EXPECT_TRUE(board.files().finish_bulletin(files[index]));
    }
  }
  ~BulletinRun() {
    for (BulletinFile& file : files) board.files().discard_bulletin(file);
  }
  bool commit(BulletinSteps& steps, std::size_t& first_failed) {
    std::vector<BulletinFile*> all;
    for (BulletinFile& file : files) all.push_back(&file);
    return commit_bulletin_files(all, first_failed, steps);
  }
  std::size_t index_of(const std::string& target) const {
    for (std::size_t index = 0; index < names.size(); ++index) {
      if (target.ends_with(names[index])) return index;
    }
    return names.size();
  }
  void expect_old() {
    EXPECT_EQ(board.read("A.ANS"), "old A.ANS");
    EXPECT_EQ(board.read("B.TXT"), std::nullopt);
    EXPECT_EQ(board.read("C.RIP"), "old C.RIP");
    EXPECT_EQ(board.names(), before) << "nothing left beside the bulletins";
  }
  void expect_new() {
    for (const std::string& name : names) EXPECT_EQ(board.read(name), "new " + name);
  }

  Board& board;
  const std::vector<std::string> names = {"A.ANS", "B.TXT", "C.RIP"};
  std::array<BulletinFile, 3> files;
  std::array<OutStream, 3> streams;
  std::vector<std::string> before;
};

using MakeBoard = std::function<std::unique_ptr<Board>()>;

struct BoardKind {
  const char* name;
  MakeBoard make;
};

void PrintTo(const BoardKind& kind, std::ostream* out) { *out << kind.name; }

class Transaction : public ::testing::TestWithParam<BoardKind> {};

// The calls of a commit that goes well, or of one whose last placing fails.
std::vector<Call> calls_of(const MakeBoard& make, bool last_place_fails) {
  const std::unique_ptr<Board> board = make();
  BulletinRun run(*board);
  FailingSteps steps(board->steps());
  if (last_place_fails) {
    steps.fail_step = Step::kPlace;
    steps.fail_at = 3;
  }
  std::size_t first_failed = 0;
  run.commit(steps, first_failed);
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
  const std::vector<Call> calls = calls_of(GetParam().make, false);
  for (const Step must_be_taken : {Step::kFlush, Step::kPlace, Step::kIdentity}) {
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [&](const Call& call) { return call.step == must_be_taken; }),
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
  for (const auto& [step, nth] : every_failure(calls_of(GetParam().make, true))) {
    if (step != Step::kRestore && step != Step::kRemoveTarget &&
        !(step == Step::kIdentity && nth > 2)) {
      continue;
    }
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

TEST_P(Transaction, AFailingCreationStepRefusesTheBulletinAndLeavesNothing) {
  for (const bool existed : {false, true}) {
    for (const Step step : {Step::kMakeTemporary, Step::kKeepPermissions}) {
      SCOPED_TRACE(std::string(name_of(step)) + (existed ? ", over an old file" : ", new"));
      const std::unique_ptr<Board> board = GetParam().make();
      if (existed) board->write("T.ANS", "old");
      const std::vector<std::string> before = board->names();
      FailingSteps failing(board->steps());
      failing.fail_step = step;
      failing.fail_at = 1;
      BulletinFile file;
      BulletinRefusal refusal = BulletinRefusal::kHeld;
      const std::string path = board->path("T.ANS");
      EXPECT_FALSE(create_bulletin_file(file, path.c_str(), {}, {}, refusal, failing));
      EXPECT_TRUE(failing.failed.has_value());
      EXPECT_EQ(refusal, BulletinRefusal::kCannotCreate);
      EXPECT_EQ(file.kind, BulletinKind::kNone);
      EXPECT_EQ(board->names(), before);
      EXPECT_EQ(board->read("T.ANS"), existed ? std::optional<std::string>("old") : std::nullopt);
    }
  }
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
