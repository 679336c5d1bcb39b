// The commit on Windows waiting for a bulletin that a caller is reading, on the disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/bulletin_file.h"
#include "platform/file_descriptor.h"
#include "tests/support/program_run.h"
#include "tests/support/reader_windows.h"

namespace korven::platform {
namespace {

using testing::Reader;

// A directory iterator gives entries in no fixed order, so the names are sorted to let a test
// compare them with a literal list.
std::vector<std::string> entries_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Leaves the bulletin written and finished but not yet committed. A failed ASSERT_TRUE returns
// from this helper only, so the calling test still runs on.
void write_bulletin(BulletinFile& file, const std::string& path, const std::string& bytes,
                    std::span<const BulletinFile* const> earlier = {}) {
  BulletinRefusal refusal{};
  ASSERT_TRUE(create_bulletin_file(file, path.c_str(), {}, earlier, refusal)) << path;
  ASSERT_TRUE(write_to_descriptor(file.fd, bytes));
  ASSERT_TRUE(finish_bulletin_file(file));
}


// Keeps one element per call, so comparing the whole vector checks both which index was waited for
// and that it was reported once.
class Watcher final : public CommitWatcher {
 public:
  void waiting_for(std::size_t index) override { waited_for.push_back(index); }
  std::vector<std::size_t> waited_for;
};

TEST(BusyBulletin, IsReplacedOnceTheReaderLetsGoAndTheWaitIsShown) {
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
  BulletinFile* order[] = {&files[0], &files[1]};
  // 99 is no index into order, so a value left untouched could not pass for a real one.
  std::size_t failed = 99;
  {
    // The reader is made before the commit starts and destroyed at the end of this block, before
    // the folder is read back.
    const Reader reader(folder.file("B.TXT"), 3000);
    EXPECT_TRUE(commit_bulletin_files(order, failed, disk_bulletin_steps(), options));
  }
  // Index 1 is B.TXT in order; A.ANS, which nobody holds, must cause no wait.
  EXPECT_EQ(watcher.waited_for, std::vector<std::size_t>{1});
  EXPECT_EQ(folder.read("A.ANS"), "new A.ANS");
  EXPECT_EQ(folder.read("B.TXT"), "new B.TXT");
  // The list must match exactly, so a temporary or a backup left beside the targets fails the
  // test.
  EXPECT_EQ(entries_in(folder.path()), (std::vector<std::string>{"A.ANS", "B.TXT"}));
}

TEST(BusyBulletin, HeldPastTheBoundFailsTheCommitWhole) {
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
  // The bound lies well below the 4000 given to the reader, so the wait has to run out first.
  options.busy_wait_ms = 1000;
  BulletinFile* order[] = {&files[0], &files[1]};
  std::size_t failed = 99;
  {
    const Reader reader(folder.file("B.TXT"), 4000);
    EXPECT_FALSE(commit_bulletin_files(order, failed, disk_bulletin_steps(), options));
  }
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(watcher.waited_for, std::vector<std::size_t>{1});
  // A.ANS comes before the busy bulletin in order and nobody holds it, so its old text shows that
  // one failure keeps every bulletin from changing.
  EXPECT_EQ(folder.read("A.ANS"), "old A.ANS");
  EXPECT_EQ(folder.read("B.TXT"), "old B.TXT");
  EXPECT_EQ(entries_in(folder.path()), (std::vector<std::string>{"A.ANS", "B.TXT"}));
}

}  // namespace
}  // namespace korven::platform
