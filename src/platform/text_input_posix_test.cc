// Text input on POSIX descriptors: how a file is opened, and a read that fails.
#include "platform/text_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include <gtest/gtest.h>

#include "platform/read_at.h"
#include "tests/support/program_run.h"

namespace korven::platform {
namespace {

TEST(TextInputFile, OpensReadOnlyAndCloseOnExecAndRefusesAFolder) {
  testing::ScratchFolder folder;
  folder.write("log", "first\r\n");
  std::array<char, 5> buffer{};
  InputStream in;
  ASSERT_TRUE(open_input_file(in, folder.file("log").c_str(), buffer));
  // Close-on-exec is a descriptor flag, read with F_GETFD; the access mode sits among the status
  // flags, which F_GETFL gives, and needs the O_ACCMODE mask because it is a value, not a single
  // bit.
  EXPECT_EQ(fcntl(in.fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(fcntl(in.fd, F_GETFL) & O_ACCMODE, O_RDONLY);
  close_input(in);
  // A plain read-only open() of a folder succeeds on POSIX, so this refusal cannot come from
  // open() alone.
  EXPECT_FALSE(open_input_file(in, folder.path().c_str(), buffer));
  EXPECT_FALSE(in.open);
}

// A read error ends the input as its end does, but is told: the stream has failed, with the
// system's reason; a folder is refused with its own.
TEST(TextInputFile, AReadErrorEndsTheInputAndIsTold) {
  testing::ScratchFolder folder;
  std::array<char, 16> buffer{};
  InputStream in;
  EXPECT_FALSE(open_input_file(in, folder.path().c_str(), buffer));
  EXPECT_EQ(in.open_failure.code, EISDIR);
  EXPECT_FALSE(open_found_nothing(in));
  // read() fails with EISDIR
  open_input_descriptor(in, open(folder.path().c_str(), O_RDONLY | O_DIRECTORY), buffer);
  ASSERT_GE(in.fd, 0);
  std::array<char, 16> line{};
  line.fill('#');
  EXPECT_FALSE(read_line(in, line, line.size()));
  EXPECT_TRUE(in.exhausted);
  EXPECT_TRUE(in.failed);
  EXPECT_EQ(in.read_failure.code, EISDIR);
  EXPECT_EQ(line[0], '#');
  EXPECT_EQ(read_at(in, 0, line), std::nullopt);  // and a positioned read fails, not ends
  close_input(in);
}

}  // namespace
}  // namespace korven::platform
