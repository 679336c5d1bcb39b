// Raw reads and writes and the terminal check on every system, on descriptors of an ordinary
// file and of a pipe. (A write to a pipe without a reader is in interrupts_test.cc: it fails
// only once the interrupts are caught.)
#include "platform/file_descriptor.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <thread>

#include "platform/terminal.h"
#include "platform/text_input.h"
#include "tests/support/descriptor_pipe.h"
#include "tests/support/program_run.h"

namespace korven::platform {
namespace {

// Everything up to the end; a read error is no end, and shows in the text.
std::string read_to_end(int fd) {
  std::string read;
  std::array<char, 4096> bytes{};
  for (std::optional<std::size_t> got; (got = read_from_descriptor(fd, bytes)) != 0u;) {
    if (!got) return read + "(read failed)";
    read.append(bytes.data(), *got);
  }
  return read;
}

TEST(FileDescriptor, ReadsAFileToItsEndAndAFileIsNoTerminal) {
  testing::ScratchFolder folder;
  const std::string text(10000, 'x');
  folder.write("file", text + "\r\n\x1A");
  std::array<char, 16> buffer{};
  InputStream in;
  ASSERT_TRUE(open_input_file(in, folder.file("file").c_str(), buffer));
  EXPECT_FALSE(is_vt_terminal(in.fd));
  EXPECT_EQ(read_to_end(in.fd), text + "\r\n\x1A");  // raw: no text mode below the streams
  std::array<char, 16> bytes{};
  EXPECT_EQ(read_from_descriptor(in.fd, bytes), 0u);
  close_input(in);
}

// Far more than a pipe holds, so that the write goes on only as fast as the reader takes it:
// every byte arrives, once and in order.
TEST(FileDescriptor, AWholeWriteOfMoreThanAPipeHoldsArrivesWhole) {
  const testing::DescriptorPipe pipe = testing::open_descriptor_pipe();
  ASSERT_GE(pipe.read, 0);
  std::string bytes(4 << 20, '\0');
  for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>(at * 7 % 251);
  std::string arrived;
  std::thread reader([&arrived, &pipe] { arrived = read_to_end(pipe.read); });
  EXPECT_TRUE(write_to_descriptor(pipe.write, bytes));
  close_descriptor(pipe.write);
  reader.join();
  close_descriptor(pipe.read);
  EXPECT_TRUE(arrived == bytes) << arrived.size() << " of " << bytes.size() << " bytes arrived";
}

// A descriptor that cannot be written or read: the write fails, and so does the read, which is
// no end of the file, with the system's reason. A pipe whose writer closed it is at its end.
TEST(FileDescriptor, WritesAndReadsFailOnADescriptorThatCannotDoThem) {
  const testing::DescriptorPipe pipe = testing::open_descriptor_pipe();
  ASSERT_GE(pipe.read, 0);
  std::array<char, 16> buffer{};
  EXPECT_FALSE(write_to_descriptor(pipe.read, "to the reading end"));
  SystemReason reason;
  EXPECT_EQ(read_from_descriptor(pipe.write, buffer, &reason), std::nullopt);
  EXPECT_NE(reason.code, 0);
  EXPECT_TRUE(write_to_descriptor(pipe.write, "kept"));
  close_descriptor(pipe.write);
  EXPECT_EQ(read_to_end(pipe.read), "kept");  // neither failure touched the pipe
  EXPECT_EQ(read_from_descriptor(pipe.read, buffer), 0u);
  close_descriptor(pipe.read);
  for (int closed : {pipe.read, pipe.write, -1}) {
    SCOPED_TRACE(closed);
    EXPECT_FALSE(write_to_descriptor(closed, "x"));
    reason = {};
    EXPECT_EQ(read_from_descriptor(closed, buffer, &reason), std::nullopt);
    EXPECT_EQ(reason.code, EBADF);
  }
}

}  // namespace
}  // namespace korven::platform
