// The current folder on every system: entered by a relative path, refused with the system's
// reason in the same words everywhere.
#include "platform/working_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/file_identity.h"
#include "tests/support/program_run.h"

namespace korven::platform {
namespace {

TEST(WorkingDirectory, EntersAFolderAndTellsWhyNot) {
  testing::ScratchFolder folder;
  std::filesystem::create_directory(folder.file("sub"));
  folder.write("sub/marker", "x");
  folder.write("file", "x");
  const std::filesystem::path before = std::filesystem::current_path();
  SystemReason reason;
  ASSERT_TRUE(change_directory(folder.path().c_str(), reason));
  ASSERT_TRUE(change_directory("sub", reason));  // relative to the folder just entered
  EXPECT_TRUE(same_file(identity_of_path("marker"),
                        identity_of_path(folder.file("sub/marker").c_str())));
  EXPECT_FALSE(change_directory("missing", reason));
  EXPECT_EQ(reason.code, ENOENT);
  EXPECT_EQ(reason_text(reason).view(), "No such file or directory");
  EXPECT_FALSE(change_directory("../file", reason));
  EXPECT_EQ(reason.code, ENOTDIR);
  EXPECT_EQ(reason_text(reason).view(), "Not a directory");
  ASSERT_TRUE(change_directory(before.string().c_str(), reason));
}

}  // namespace
}  // namespace korven::platform
