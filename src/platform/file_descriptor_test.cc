// Raw reads and the terminal check on every system, on a descriptor of an ordinary file.
#include "platform/file_descriptor.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/terminal.h"
#include "platform/text_input.h"
#include "tests/support/program_run.h"

namespace korven::platform {
namespace {

TEST(FileDescriptor, ReadsAFileToItsEndAndAFileIsNoTerminal) {
  testing::ScratchFolder folder;
  const std::string text(10000, 'x');
  folder.write("file", text + "\r\n\x1A");
  std::array<char, 16> buffer{};
  InputStream in;
  ASSERT_TRUE(open_input_file(in, folder.file("file").c_str(), buffer));
  EXPECT_FALSE(is_vt_terminal(in.fd));
  std::string read;
  std::array<char, 4096> bytes{};
  for (std::size_t got; (got = read_from_descriptor(in.fd, bytes)) > 0;) {
    read.append(bytes.data(), got);
  }
  EXPECT_EQ(read, text + "\r\n\x1A");  // raw: no text mode below the streams
  EXPECT_EQ(read_from_descriptor(in.fd, bytes), 0u);
  close_input(in);
}

}  // namespace
}  // namespace korven::platform
