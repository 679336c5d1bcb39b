// The commit on Windows waiting for a bulletin that a caller is reading, on the disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "commit/bulletin_transaction.h"
#include "platform/bulletin_file.h"
#include "platform/file_descriptor.h"
#include "tests/support/board.h"
#include "tests/support/program_run.h"
#include "tests/support/reader_windows.h"

namespace korven::commit {
namespace {

using namespace korven::platform;

using testing::Reader;

void write_bulletin(BulletinFile& file, const std::string& path, const std::string& bytes,
                    std::span<const BulletinFile* const> earlier = {}) {
  BulletinRefusal refusal{};
  ASSERT_TRUE(create_bulletin_file(file, path.c_str(), {}, earlier, refusal)) << path;
  ASSERT_TRUE(write_to_descriptor(file.fd, bytes));
  ASSERT_TRUE(finish_bulletin_file(file));
}


class Watcher final : public CommitWatcher {
 public:
  void waiting_for(std::size_t index) override { waited_for.push_back(index); }
  std::vector<std::size_t> waited_for;
};

// Two bulletins, the second held open by a reader for a while: within the bound the commit
// waits, tells the watcher which bulletin it waits for and replaces both; past it, it fails
// whole and leaves both old, with nothing beside them either way.
TEST(BusyBulletin, IsWaitedForWithinTheBoundAndFailsTheCommitWholePastIt) {
  struct Case {
    const char* name;
    DWORD held_ms;
    std::uint32_t bound_ms;  // 0: the commit's own bound
    bool replaced;
  } cases[] = {
      {"let go within the bound", 3000, 0, true},
      {"held past the bound", 4000, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ScratchFolder folder;
    folder.write("A.ANS", "old A.ANS");
    folder.write("B.TXT", "old B.TXT");
    std::array<BulletinFile, 2> files;
    write_bulletin(files[0], folder.file("A.ANS"), "new A.ANS");
    const std::vector<const BulletinFile*> earlier = {&files[0]};
    write_bulletin(files[1], folder.file("B.TXT"), "new B.TXT", earlier);
    Watcher watcher;
    CommitOptions options;
    options.watcher = &watcher;
    if (c.bound_ms != 0) options.busy_wait_ms = c.bound_ms;
    BulletinFile* order[] = {&files[0], &files[1]};
    std::size_t failed = 99;
    {
      const Reader reader(folder.file("B.TXT"), c.held_ms);
      EXPECT_EQ(commit_bulletin_files(order, failed, disk_bulletin_steps(), options), c.replaced);
    }
    if (!c.replaced) {
      EXPECT_EQ(failed, 1u);
    }
    EXPECT_EQ(watcher.waited_for, std::vector<std::size_t>{1});
    const std::string age = c.replaced ? "new" : "old";
    EXPECT_EQ(folder.read("A.ANS"), age + " A.ANS");
    EXPECT_EQ(folder.read("B.TXT"), age + " B.TXT");
    EXPECT_EQ(testing::files_in(folder.path()), (std::vector<std::string>{"A.ANS", "B.TXT"}));
  }
}

}  // namespace
}  // namespace korven::commit
