// The interrupt contract where POSIX has a case of its own: the file-size limit.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/file_descriptor.h"
#include "platform/interrupts.h"
#include "tests/support/interrupted_child.h"
#include "tests/support/program_run.h"

namespace korven::platform {
namespace {

constexpr rlim_t kLimit = 1000;

void no_cleanup() {}

// Writes twice the limit to the file at path; reports 'F' when the write failed, 'W' if not.
int write_over_the_limit(std::string_view path) {
  testing::start_child_with_default_interrupts(testing::kNoneIgnored);
  const struct rlimit limit {kLimit, kLimit};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
  catch_interrupts(no_cleanup);
  const int fd = open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return 3;
  const char written = write_to_descriptor(fd, std::string(2 * kLimit, 'x')) ? 'W' : 'F';
  write_to_descriptor(testing::kChildReports, std::string_view(&written, 1));
  return 0;
}

// SIGXFSZ is no interrupt: the write over the limit fails instead, and the process goes on.
TEST(InterruptsPosix, AWriteOverTheFileSizeLimitFailsAndEndsNothing) {
  testing::ScratchFolder folder;
  testing::InterruptedChild child("size_limited", write_over_the_limit, folder.file("big"));
  EXPECT_EQ(child.wait().exit_code, 0);
  EXPECT_EQ(child.rest_of_reports(), "F");
  EXPECT_EQ(folder.read("big").size(), kLimit);
}

}  // namespace
}  // namespace korven::platform
