// The commit journal on POSIX: a journal another user owns is never acted on, however well it
// matches the files beside it (a planted one could make korven remove a bulletin), while the
// same journal of this user is.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "commit/commit_journal.h"
#include "tests/support/board.h"
#include "tests/support/program_run.h"

namespace korven::commit {
namespace {

using namespace korven::platform;

constexpr uid_t kNobody = 65534;

TEST(JournalOwner, OnlyThisUsersJournalIsActedOn) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  testing::ScratchFolder folder;
  folder.write("A.ANS", "the sysop's bulletin");
  // A journal of a run that died committing A.ANS as a file that was new: recovery removes it.
  JournalRecord record;
  record.state = JournalState::kCommitting;
  record.count = 1;
  folder.file("A.ANS").copy(record.entries[0].target_path.data(), kPathRoom - 1);
  record.entries[0].new_file = identity_of_path(folder.file("A.ANS").c_str());
  std::array<unsigned char, kJournalRoom> bytes{};
  const std::size_t size = encode_journal(record, bytes);
  folder.write(".korven-journal-Abc123", std::string(bytes.begin(), bytes.begin() + size));
  const std::string journal = folder.file(".korven-journal-Abc123");
  const auto space = std::make_unique<RecoverySpace>();

  ASSERT_EQ(chown(journal.c_str(), kNobody, kNobody), 0);
  EXPECT_FALSE(recover_interrupted_commits(folder.file("A.ANS").c_str(), *space));
  EXPECT_EQ(folder.read("A.ANS"), "the sysop's bulletin");
  EXPECT_TRUE(folder.exists(".korven-journal-Abc123"));

  ASSERT_EQ(chown(journal.c_str(), 0, 0), 0);
  EXPECT_TRUE(recover_interrupted_commits(folder.file("A.ANS").c_str(), *space));
  EXPECT_EQ(testing::files_in(folder.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace korven::commit
