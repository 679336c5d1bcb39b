// Promise 6 of the commit: bulletins written over in place.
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

}  // namespace
}  // namespace korven::commit
