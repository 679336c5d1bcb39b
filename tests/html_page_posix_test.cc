// --html on a device: written directly, as a bulletin on a device is.
#include <gtest/gtest.h>

#include <string>

#include "tests/options_test.h"
#include "tests/support/program_run.h"

namespace korven::testing {
namespace {

using namespace options_board;

TEST(HtmlPagePosix, OnADeviceIsWrittenDirectly) {
  bool left_out = false;
  for (const char* device : {"/dev/stdout", "/dev/null"}) {
#ifdef KORVEN_POSIX_FALLBACKS
    // Linux's /dev/stdout leads through /proc/<pid>/fd, which the stand-ins do not know.
    if (std::string(device) == "/dev/stdout") {
      left_out = true;
      continue;
    }
#endif
    ScratchFolder folder;
    write_plain_board(folder);
    const ProgramResult result = run_korven(folder.path(), {"--html", device}, Streams::apart);
    EXPECT_EQ(result.exit_code, 0) << device;
    EXPECT_EQ(result.output.find("<!DOCTYPE html>\r\n") != std::string::npos,
              std::string(device) == "/dev/stdout")
        << device;
    EXPECT_NE(folder.read("T.ANS").find(kTwoCallers), std::string::npos) << device;
  }
  if (left_out) GTEST_SKIP() << "built with KORVEN_POSIX_FALLBACKS: /dev/stdout left out";
}

}  // namespace
}  // namespace korven::testing
