// Boards for the tests of a bulletin commit: the memory file system or this system's disk, a
// run's three bulletins on them, and the steps of either with any one call failed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "commit/bulletin_transaction.h"
#include "commit/file_system.h"
#include "platform/bulletin_file.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/program_run.h"

namespace korven::platform::test_boards {

using namespace korven::commit;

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
  kResolve,
  kLeadsToTarget,
  kSamePlace,
  kOpenInPlace,
  kMark,
};

inline const char* name_of(Step step) {
  constexpr const char* kNames[] = {
      "flush",          "identity_at_target", "place",           "restore",
      "remove_target",  "remove_temporary",   "write_over",      "make_temporary",
      "keep_permissions", "resolve",          "leads_to_target", "same_place",
      "open_in_place",  "mark",
  };
  return kNames[static_cast<int>(step)];
}

struct Call {
  Step step;
  std::string target;  // the bulletin's target path (resolve: the path resolved)
};

// The steps of a file system, with the `fail_at`-th call of one step failed (a busy step
// counts as failed only when it still is once the wait is over) and every call recorded. A
// failed look-up finds nothing usable (resolve), cannot tell two names apart (leads_to_target,
// same_place), opens nothing, cannot say which file is at the target (identity_at_target), or
// may not have put the commit's mark on the disk (mark, which has no target).
// when_failing may set the next failure, so that any call after the first failure (the undo's
// restore, remove_target, remove_temporary, write_over of a write-back, identity_at_target)
// fails too; before_step runs before each call of the steps below, between the calls (as
// another run may, between the commit's look at a target and the step that acts on it).
class FailingSteps final : public BulletinSteps {
 public:
  explicit FailingSteps(BulletinSteps& inner) : inner_(inner) {}

  std::optional<Step> fail_step;
  int fail_at = 0;
  std::function<void()> when_failing;  // what happens meanwhile, at the failing call
  std::function<void(Step, const BulletinFile&)> before_step;
  std::vector<Call> calls;
  std::optional<Call> failed;
  // The first busy_for calls of busy_step are busy, as a file another program holds open.
  std::optional<Step> busy_step;
  int busy_for = 0;
  std::uint32_t paused_ms = 0;  // the waits, which take no time here
  // Every folder takes no temporary, as one where the user may write the files but not add
  // one: make_temporary answers kNoRoom, and an existing bulletin is opened in place.
  bool no_room = false;
  int placed_told = 0;  // places that told which file they put at the target
  // False for the commit of another run made within a commit's step: the interrupts are held
  // by the outer one (the system's hold is for one commit at a time).
  bool holds_interrupts = true;

  PathLeadsTo resolve(BulletinFile& file, const char* path) override {
    return fails(Step::kResolve, path) ? PathLeadsTo::kUnusable : inner_.resolve(file, path);
  }
  Sameness leads_to_target(const BulletinFile& file, const char* path) override {
    if (fails(Step::kLeadsToTarget, file.target_path.data())) return Sameness::kUnknown;
    return inner_.leads_to_target(file, path);
  }
  Sameness same_place(const BulletinFile& file, const BulletinFile& other) override {
    if (fails(Step::kSamePlace, file.target_path.data())) return Sameness::kUnknown;
    return inner_.same_place(file, other);
  }
  TemporaryMade make_temporary(BulletinFile& file) override {
    if (fails(Step::kMakeTemporary, file.target_path.data())) return TemporaryMade::kFailed;
    return no_room ? TemporaryMade::kNoRoom : inner_.make_temporary(file);
  }
  bool open_in_place(BulletinFile& file) override {
    return !fails(Step::kOpenInPlace, file.target_path.data()) && inner_.open_in_place(file);
  }
  StepOutcome keep_permissions(BulletinFile& file) override {
    return step(Step::kKeepPermissions, file, [&] { return inner_.keep_permissions(file); });
  }
  StepOutcome flush(BulletinFile& file) override {
    return step(Step::kFlush, file, [&] { return inner_.flush(file); });
  }
  FileIdentity identity_at_target(const BulletinFile& file) override {
    if (fails(Step::kIdentity, file.target_path.data())) return {};
    return inner_.identity_at_target(file);
  }
  StepOutcome place(BulletinFile& file) override {
    const StepOutcome outcome = step(Step::kPlace, file, [&] { return inner_.place(file); });
    if (outcome == StepOutcome::kDone && file.placed.known) ++placed_told;
    return outcome;
  }
  StepOutcome restore(BulletinFile& file) override {
    return step(Step::kRestore, file, [&] { return inner_.restore(file); });
  }
  StepOutcome remove_target(BulletinFile& file) override {
    return step(Step::kRemoveTarget, file, [&] { return inner_.remove_target(file); });
  }
  StepOutcome remove_temporary(BulletinFile& file) override {
    // A failed removal leaves its file and forgets its name, as the system's steps do.
    if (fails(Step::kRemoveTemporary, file.target_path.data())) {
      file.temporary_path[0] = '\0';
      return StepOutcome::kFailed;
    }
    return step(Step::kRemoveTemporary, file, [&] { return inner_.remove_temporary(file); },
                false);
  }
  StepOutcome write_over(BulletinFile& file, std::string_view bytes) override {
    // A write that fails has written part of the bytes, as a disk that fills up does.
    if (fails(Step::kWriteOver, file.target_path.data())) {
      static_cast<void>(inner_.write_over(file, bytes.substr(0, bytes.size() / 2)));
      return StepOutcome::kFailed;
    }
    return step(Step::kWriteOver, file, [&] { return inner_.write_over(file, bytes); }, false);
  }
  void hold_interrupts() override {
    if (holds_interrupts) inner_.hold_interrupts();
  }
  void release_interrupts() override {
    if (holds_interrupts) inner_.release_interrupts();
  }
  void pause(std::uint32_t milliseconds) override { paused_ms += milliseconds; }
  void discard(BulletinFile& file) override { inner_.discard(file); }
  StepOutcome mark(JournalState state) override {
    return fails(Step::kMark, "") ? StepOutcome::kFailed : inner_.mark(state);
  }

 private:
  bool fails(Step kind, const char* target) {
    calls.push_back({kind, target});
    const auto count = std::count_if(calls.begin(), calls.end(),
                                     [kind](const Call& call) { return call.step == kind; });
    if (fail_step != kind || count != fail_at) return false;
    failed = calls.back();
    if (when_failing) when_failing();
    return true;
  }
  template <typename Inner>
  StepOutcome step(Step kind, BulletinFile& file, Inner inner, bool may_fail = true) {
    if (may_fail && fails(kind, file.target_path.data())) return StepOutcome::kFailed;
    if (before_step) before_step(kind, file);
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
  FileSystem& files() override { return disk_; }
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
  DiskFileSystem disk_;
  testing::ScratchFolder folder_;
};

// A run's bulletins on a board: A.ANS and C.RIP replace old ones, B.TXT is new. Another run
// (with_old false) writes its own text over whatever is there.
struct BulletinRun {
  explicit BulletinRun(Board& on, const std::string& text = "new", bool with_old = true)
      : board(on) {
    if (with_old) {
      for (const std::string name : {"A.ANS", "C.RIP"}) board.write(name, "old " + name);
    }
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
      write_text(streams[index], text + " " + names[index]);
      EXPECT_TRUE(flush_out_stream(streams[index]));
      EXPECT_TRUE(board.files().finish_bulletin(files[index]));
    }
  }
  ~BulletinRun() {
    for (BulletinFile& file : files) board.files().discard_bulletin(file);
  }
  bool commit(BulletinSteps& steps, std::size_t& first_failed, CommitWatcher* watcher = nullptr) {
    std::vector<BulletinFile*> all;
    for (BulletinFile& file : files) all.push_back(&file);
    CommitOptions options;
    options.watcher = watcher;
    return commit_bulletin_files(all, first_failed, steps, options);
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
  void expect_new(const std::string& text = "new") {
    for (const std::string& name : names) EXPECT_EQ(board.read(name), text + " " + name);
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

inline void PrintTo(const BoardKind& kind, std::ostream* out) { *out << kind.name; }

// The commit's tests on each board, in the files of bulletin_transaction_test.cc and its
// promises; instantiated there once for all of them.
class Transaction : public ::testing::TestWithParam<BoardKind> {};

// The nth call of each step in calls, once each: every failure a commit can meet.
inline std::vector<std::pair<Step, int>> every_failure(const std::vector<Call>& calls) {
  std::map<Step, int> seen;
  std::vector<std::pair<Step, int>> failures;
  for (const Call& call : calls) failures.emplace_back(call.step, ++seen[call.step]);
  return failures;
}

// What a commit told its watcher.
class TellingWatcher final : public CommitWatcher {
 public:
  void waiting_for(std::size_t index) override { waited.push_back(index); }
  void written_in_place(std::size_t index) override { in_place.push_back(index); }
  void not_put_back(std::size_t index, const char* backup) override {
    left.emplace_back(index, backup);
  }
  std::vector<std::size_t> waited;
  std::vector<std::size_t> in_place;
  std::vector<std::pair<std::size_t, std::string>> left;  // index, backup
};

}  // namespace korven::platform::test_boards
