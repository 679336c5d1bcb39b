// File identity on every system: one file has one identity by its path and by its descriptor.
#include "platform/file_identity.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/text_input.h"
#include "tests/support/program_run.h"

namespace korven::platform {
namespace {

TEST(FileIdentity, OneFileOneIdentityAndNoneForWhatIsNotThere) {
  testing::ScratchFolder folder;
  folder.write("a", "a");
  folder.write("b", "b");
  const FileIdentity a = identity_of_path(folder.file("a").c_str());
  const FileIdentity b = identity_of_path(folder.file("b").c_str());
  ASSERT_TRUE(a.known);
  ASSERT_TRUE(b.known);
  EXPECT_FALSE(same_file(a, b));
  std::array<char, 16> buffer{};
  InputStream in;
  ASSERT_TRUE(open_input_file(in, folder.file("a").c_str(), buffer));
  EXPECT_TRUE(same_file(identity_of_fd(in.fd), a));
  close_input(in);
  const FileIdentity missing = identity_of_path(folder.file("missing").c_str());
  EXPECT_FALSE(missing.known);
  EXPECT_FALSE(same_file(missing, missing));  // nothing there is no file to share
  const std::array<FileIdentity, 2> held = {b, a};
  EXPECT_TRUE(is_among(a, held));
  EXPECT_FALSE(is_among(missing, held));
}

}  // namespace
}  // namespace korven::platform
