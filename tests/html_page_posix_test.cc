// --html on a device: written directly, as a bulletin on a device is.
#include <gtest/gtest.h>

#include <string>

#include "tests/options_test.h"
#include "tests/support/program_run.h"

namespace korven::testing {
namespace {

using namespace options_board;

TEST(HtmlPagePosix, OnADeviceIsWrittenDirectly) {
  for (const char* device : {"/dev/stdout", "/dev/null"}) {
    ScratchFolder folder;
    write_plain_board(folder);
    const ProgramResult result = run_korven(folder.path(), {"--html", device}, Streams::apart);
    EXPECT_EQ(result.exit_code, 0) << device;
    EXPECT_EQ(result.output.find("<!DOCTYPE html>\r\n") != std::string::npos,
              std::string(device) == "/dev/stdout")
        << device;
    EXPECT_NE(folder.read("T.ANS").find(kTwoCallers), std::string::npos) << device;
  }
}

}  // namespace
}  // namespace korven::testing
