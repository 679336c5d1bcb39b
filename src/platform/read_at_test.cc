// Positioned reads on every system: what the parallel scan relies on.
#include "platform/read_at.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "tests/support/program_run.h"

namespace korven::platform {
namespace {

// Keeps a read error, "(failed)", apart from a read at or past the end, which gives an empty
// string.
std::string read_at_text(const InputStream& in, std::uint64_t offset, std::size_t count) {
  std::vector<char> bytes(count);
  const std::optional<std::size_t> got = read_at(in, offset, bytes);
  return got ? std::string(bytes.data(), *got) : "(failed)";
}

TEST(ReadAt, SizeOffsetPositionedReadsAndSeek) {
  testing::ScratchFolder folder;
  const std::string text = "first\r\nsecond\r\nthird\r\n";
  folder.write("log", text);
  // Smaller than the 22-byte file, so the reads below have to refill it.
  std::array<char, 8> buffer{};
  InputStream in;
  ASSERT_TRUE(open_input_file(in, folder.file("log").c_str(), buffer));
  EXPECT_EQ(regular_file_size(in), text.size());
  std::array<char, 64> line{};
  ASSERT_EQ(read_line(in, line, line.size()), 6u);                // "first\n", CR dropped
  // The first refill took 8 bytes and the line used 7 of them: 8 - 1 unread gives 7.
  EXPECT_EQ(input_offset(in), 7u);                                // the byte after its LF
  EXPECT_EQ(read_at_text(in, 7, 6), "second");                    // the stream does not move
  // Positioned reads deliver raw bytes, so the CR that read_line drops is still here.
  EXPECT_EQ(read_at_text(in, text.size() - 3, 10), "d\r\n");      // fewer at the end
  EXPECT_EQ(read_at_text(in, text.size() + 5, 4), "");
  ASSERT_EQ(read_line(in, line, line.size()), 7u);
  EXPECT_EQ(std::string(line.data(), 7), "second\n");
  // 15 is where "third" starts (7 + 8). Its "t" is already buffered from the last refill, and
  // would be delivered twice if the seek did not drop it.
  ASSERT_TRUE(input_seek(in, 15));
  ASSERT_EQ(read_line(in, line, line.size()), 6u);
  EXPECT_EQ(std::string(line.data(), 6), "third\n");
  close_input(in);

  InputStream memory;
  open_input_memory(memory, text, buffer);
  EXPECT_EQ(regular_file_size(memory), std::nullopt);
}

struct Reader {
  const InputStream* in;
  std::uint64_t offset;
  std::string got;
};

// The eight offsets run from 0 to 3500 and the last read ends at 3800 of 4096, so each read is
// full. As 500 is 6 more than a multiple of 26, the eight expected texts start with different
// letters, and a read at another thread's offset shows.
TEST(ReadAt, ThreadsReadAtOnceEachAtItsOwnOffset) {
  testing::ScratchFolder folder;
  std::string text;
  for (int i = 0; i < 4096; ++i) text += static_cast<char>('a' + i % 26);
  folder.write("log", text);
  std::array<char, 16> buffer{};
  InputStream in;
  ASSERT_TRUE(open_input_file(in, folder.file("log").c_str(), buffer));
  std::array<Reader, 8> readers{};
  std::array<Thread, 8> threads{};
  for (std::size_t i = 0; i < readers.size(); ++i) {
    readers[i] = {&in, 500 * i, ""};
    ASSERT_TRUE(start_thread(threads[i], [](void* argument) {
      Reader& reader = *static_cast<Reader*>(argument);
      // Repeating the read makes it likelier that the threads overlap.
      for (int round = 0; round < 50; ++round) {
        reader.got = read_at_text(*reader.in, reader.offset, 300);
      }
    }, &readers[i]));
  }
  // The results may be compared, and the input closed, only after all threads have ended.
  for (Thread& thread : threads) join_thread(thread);
  for (const Reader& reader : readers) {
    EXPECT_EQ(reader.got, text.substr(reader.offset, 300)) << reader.offset;
  }
  close_input(in);
}

}  // namespace
}  // namespace korven::platform
