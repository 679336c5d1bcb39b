// The output stream on POSIX descriptors: a file, a full device, a closed descriptor.
#include "platform/out_stream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/program_run.h"

namespace korven::platform {
namespace {

// The numbers 0 to 19999 with their line ends make 128890 bytes, so the 16384-byte buffer drains
// seven times on the way and the final flush hands over the remaining 14202.
TEST(OutStream, ManySmallWritesToAFileArriveInOrder) {
  const int fd = memfd_create("out_stream_test", 0);
  ASSERT_GE(fd, 0);
  auto out = std::make_unique<OutStream>();
  attach_out_stream(*out, fd);
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    print(*out, "%d\n", i);
    expected += std::to_string(i) + "\r\n";
  }
  ASSERT_TRUE(flush_out_stream(*out));
  EXPECT_EQ(testing::read_from_start(fd), expected);
  close(fd);
}

// Opening /dev/full succeeds and each write to it reports a full disk, so the failure can only
// show once the buffer is drained.
TEST(OutStream, WriteToAFullDeviceFails) {
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  auto out = std::make_unique<OutStream>();
  attach_out_stream(*out, fd);
  write_text(*out, "x\n");
  EXPECT_FALSE(out->failed);  // still buffered
  EXPECT_FALSE(flush_out_stream(*out));
  EXPECT_TRUE(out->failed);
  close(fd);
}

// The descriptor number is valid when taken and closed before the stream gets it; nothing may open
// another file in between, or the number could be reused.
TEST(OutStream, WriteToAClosedDescriptorFails) {
  const int fd = memfd_create("closed", 0);
  ASSERT_GE(fd, 0);
  close(fd);
  auto out = std::make_unique<OutStream>();
  attach_out_stream(*out, fd);
  write_text(*out, "x");
  EXPECT_FALSE(flush_out_stream(*out));
}

}  // namespace
}  // namespace korven::platform
