// Opening a run's bulletins with their steps failing one at a time: the bulletin is refused
// for its reason and every one is left as it was.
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

}  // namespace
}  // namespace korven::commit
