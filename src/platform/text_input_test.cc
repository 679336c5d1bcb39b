/*
 * Feeds short byte strings, and a few scratch files, through the text reader and compares the
 * lines that come out. The memory tests open a stream over a string, look for a byte order mark
 * where the case needs it, then call read_line until it returns nothing. Many cases run again with
 * buffers of a few bytes, so that line ends, marks and errors fall on refill boundaries; the
 * result must not depend on the buffer's size. The file tests go through open_input_file and
 * close_input and check the reason kept after a failed open.
 */
#include "platform/text_input.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace korven::platform {
namespace {

using namespace std::string_literals;

// Every line that reads of `limit` deliver from bytes, read through a buffer of buffer_size.
std::vector<std::string> lines_of(const std::string& bytes, std::size_t buffer_size,
                                  std::size_t limit = kLineLimit + 1) {
  // The stream only holds spans of this buffer and of bytes, so both must outlive the reading
  // loop.
  std::vector<char> buffer(buffer_size);
  InputStream in;
  open_input_memory(in, bytes, buffer);
  std::vector<std::string> lines;
  std::array<char, kLineLimit + 1> line{};
  // The loop ends because read_line returns nothing rather than a length of 0; an empty line still
  // has the length 1 of its "\n".
  while (const std::optional<std::size_t> length = read_line(in, line, limit)) {
    // The length decides where the line ends, not the terminator, since a line may hold NUL
    // characters.
    lines.emplace_back(line.data(), *length);
  }
  return lines;
}

// One input and the lines expected from it. The limit goes to read_line as it is, so a piece has
// at most limit - 1 characters: 257 gives 256, and 4 gives 3.
struct TextCase {
  const char* name;
  std::string bytes;
  std::size_t limit;
  std::vector<std::string> lines;
};

TEST(TextInput, DeliversLinesInTextMode) {
  // 300 characters do not fit one read of 256: the first piece has 256, the second the remaining
  // 44 and the line end.
  const std::string long_line(300, 'x');
  // Exactly one full read, so the "\n" no longer fits and arrives as a line of its own.
  const std::string full_line(256, 'y');
  // Literals are split after \x1A because a following a to f would be read as part of the hex
  // escape. The s suffix keeps the bytes after an embedded NUL, which a plain literal would lose
  // on becoming a string.
  const std::vector<TextCase> cases = {
      {"crlf and bare lf", "one\r\ntwo\nthree\r\n", 257, {"one\n", "two\n", "three\n"}},
      {"cr anywhere", "a\rb\r\r\n\rc\r", 257, {"ab\n", "c"}},
      {"only crs", "\r\r\r", 257, {}},
      {"ctrl-z ends for good", "ab\ncd\x1A" "ef\ngh\n", 257, {"ab\n", "cd"}},
      {"ctrl-z first", "\x1A" "ab\n", 257, {}},
      {"ctrl-z after line end", "ab\n\x1A\n", 257, {"ab\n"}},
      {"nul is a character", "a\0b\n\0\n"s, 257, {"a\0b\n"s, "\0\n"s}},
      {"no final line end", "ab\ncd", 257, {"ab\n", "cd"}},
      {"empty lines", "\n\r\n\n", 257, {"\n", "\n", "\n"}},
      {"long line in pieces", long_line + "\r\nz\n", 257,
       {std::string(256, 'x'), std::string(44, 'x') + "\n", "z\n"}},
      {"256 characters and its line end", full_line + "\n", 257, {full_line, "\n"}},
      {"255 characters and its line end", std::string(255, 'y') + "\n", 257,
       {std::string(255, 'y') + "\n"}},
      {"a cr does not count toward the limit", "ab\r\r\rc\n", 4, {"abc", "\n"}},
      {"small limit", "abcde\n", 3, {"ab", "cd", "e\n"}},
  };
  for (const TextCase& c : cases) {
    // With 1, 2 or 7 bytes a refill falls inside lines and between CR and LF; 4096 holds each case
    // whole.
    for (std::size_t buffer_size : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
      EXPECT_EQ(lines_of(c.bytes, buffer_size, c.limit), c.lines)
          << c.name << ", buffer of " << buffer_size;
    }
  }
}

TEST(TextInput, AUtf8ByteOrderMarkIsSkippedAndAUtf16OneTold) {
  struct MarkCase {
    std::string bytes;
    TextStart start;
    std::vector<std::string> lines;
  };
  // Only one mark is skipped, so a doubled one leaves the second as text, and two of its three
  // bytes are ordinary characters. In the first UTF-16 case just the CR byte goes: FF FE B NUL CR
  // NUL LF NUL becomes a line ending in two NULs and "\n", then a line of one NUL.
  const std::vector<MarkCase> cases = {
      {"\xEF\xBB\xBF" "Board\r\nx\n", TextStart::kUtf8Mark, {"Board\n", "x\n"}},
      {"\xEF\xBB\xBF", TextStart::kUtf8Mark, {}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "a", TextStart::kUtf8Mark, {"\xEF\xBB\xBF" "a"}},
      {"\xEF\xBB" "x\n", TextStart::kPlain, {"\xEF\xBB" "x\n"}},  // code page 437 text
      {"\xEF\xBB", TextStart::kPlain, {"\xEF\xBB"}},
      {"", TextStart::kPlain, {}},
      {"a\xEF\xBB\xBF\n", TextStart::kPlain, {"a\xEF\xBB\xBF\n"}},
      {"\xFF\xFE" "B\0\r\0\n\0"s, TextStart::kUtf16, {"\xFF\xFE" "B\0\0\n"s, "\0"s}},
      {"\xFE\xFF\0B"s, TextStart::kUtf16, {"\xFE\xFF\0B"s}},
  };
  for (const MarkCase& c : cases) {
    // Three bytes is the smallest buffer that can show a whole UTF-8 mark at once; after skipping
    // it that buffer is used up and the first line needs a refill.
    for (std::size_t buffer_size : {std::size_t{3}, std::size_t{4}, std::size_t{4096}}) {
      std::vector<char> buffer(buffer_size);
      InputStream in;
      open_input_memory(in, c.bytes, buffer);
      // This must come before the first read_line, because it judges whatever bytes are next in
      // the buffer.
      EXPECT_EQ(skip_byte_order_mark(in), c.start) << c.bytes << ", buffer of " << buffer_size;
      std::vector<std::string> lines;
      std::array<char, kLineLimit + 1> line{};
      while (const std::optional<std::size_t> length = read_line(in, line, line.size())) {
        lines.emplace_back(line.data(), *length);
      }
      EXPECT_EQ(lines, c.lines) << c.bytes << ", buffer of " << buffer_size;
    }
  }
}

TEST(TextInput, EndOfInputLeavesTheLineAsItWas) {
  std::array<char, 8> buffer{};
  InputStream in;
  open_input_memory(in, std::string_view("ab\r"), buffer);
  std::array<char, 16> line{};
  line.fill('#');
  // The same read also consumes the trailing CR while it looks for a line end, so nothing is left
  // for the next one.
  ASSERT_EQ(read_line(in, line, line.size()), 2u);
  EXPECT_EQ(std::string(line.data(), 3), "ab\0"s);  // terminated after the characters
  line.fill('#');
  EXPECT_FALSE(read_line(in, line, line.size()));
  // Asking again after the end must give the same answer, as exhausted stays set.
  EXPECT_FALSE(read_line(in, line, line.size()));
  // All 16 characters are compared, which shows that not even a terminator was written at the end
  // of input.
  EXPECT_EQ(std::string(line.data(), line.size()), std::string(16, '#'));
}

TEST(TextInput, FillsALineBufferWithoutRoomForTheTerminator) {
  std::array<char, 4> buffer{};
  InputStream in;
  open_input_memory(in, std::string_view("abcdefg\n"), buffer);
  std::array<char, 4> line{};
  // A limit of 5 allows 4 characters, the whole array. The terminator is written only when the
  // length is below line.size(), so here it is left out.
  ASSERT_EQ(read_line(in, line, line.size() + 1), 4u);
  EXPECT_EQ(std::string(line.data(), 4), "abcd");
  ASSERT_EQ(read_line(in, line, line.size() + 1), 4u);
  EXPECT_EQ(std::string(line.data(), 4), "efg\n");
}

TEST(TextInput, UnreadBytesAreRawAndConsumable) {
  // The buffer takes all 12 bytes of the input in one refill, so what the first line leaves is the
  // whole rest.
  std::array<char, 64> buffer{};
  InputStream in;
  open_input_memory(in, std::string_view("ab\r\ncd\r\nef\r\n"), buffer);
  std::array<char, 16> line{};
  EXPECT_TRUE(unread_bytes(in).empty());  // nothing buffered before the first read
  ASSERT_EQ(read_line(in, line, line.size()), 3u);
  const std::span<const char> rest = unread_bytes(in);
  EXPECT_EQ(std::string(rest.data(), rest.size()), "cd\r\nef\r\n");
  // Four raw bytes are "cd\r\n": the CR counts here, although read_line would not deliver it.
  consume_unread(in, 4);
  ASSERT_EQ(read_line(in, line, line.size()), 3u);
  EXPECT_EQ(std::string(line.data(), 3), "ef\n");
  consume_unread(in, 100);  // more than is left consumes what is left
  EXPECT_FALSE(read_line(in, line, line.size()));
}

// A read error ends the input after what came before it, and is no end of the file: the stream
// tells it. A Ctrl-Z before it ended the text whole, whatever a read ahead met after it.
TEST(TextInput, AReadErrorEndsTheInputButIsToldApartFromItsEnd) {
  // The end tells how the memory source stops after its bytes, and failed is what the stream must
  // report once every line was read.
  struct Case {
    std::string bytes;
    MemoryEnd end;
    std::vector<std::string> lines;
    bool failed;
  };
  // With "\x1A" and a buffer of 64, the look for a mark wants three bytes, reads past the only one
  // and sets failed; read_line then meets the Ctrl-Z and clears it, as the text was complete.
  const Case cases[] = {
      {"one\r\ntwo", MemoryEnd::kEndOfFile, {"one\n", "two"}, false},
      {"one\r\ntwo", MemoryEnd::kReadError, {"one\n", "two"}, true},
      {"one\r\n", MemoryEnd::kReadError, {"one\n"}, true},
      {"", MemoryEnd::kReadError, {}, true},
      {"one\r\n\x1A", MemoryEnd::kReadError, {"one\n"}, false},
      {"\x1A", MemoryEnd::kReadError, {}, false},
  };
  for (const Case& c : cases) {
    // A buffer of 1 cannot hold a mark, so the look ahead stops when it is full; no case here
    // begins with one.
    for (const std::size_t buffer_size : {1u, 3u, 64u}) {
      SCOPED_TRACE(c.bytes + ", buffer of " + std::to_string(buffer_size));
      std::vector<char> buffer(buffer_size);
      InputStream in;
      open_input_memory(in, c.bytes, buffer, c.end);
      skip_byte_order_mark(in);  // reads ahead
      std::array<char, kLineLimit + 1> line{};
      std::vector<std::string> lines;
      while (const std::optional<std::size_t> length = read_line(in, line, line.size())) {
        lines.emplace_back(line.data(), *length);
      }
      EXPECT_EQ(lines, c.lines);
      EXPECT_EQ(in.failed, c.failed);
      EXPECT_FALSE(read_line(in, line, line.size()));
    }
  }
}

TEST(TextInputFile, ReadsAFileInTextModeAndRefusesAMissingOne) {
  testing::ScratchFolder folder;
  folder.write("log", "first\r\nsecond\x1A" "after\r\n");
  // Five bytes are fewer than the first line has, so the file is read over several refills.
  std::array<char, 5> buffer{};
  InputStream in;
  ASSERT_TRUE(open_input_file(in, folder.file("log").c_str(), buffer));
  std::array<char, kLineLimit + 1> line{};
  std::vector<std::string> lines;
  while (const std::optional<std::size_t> length = read_line(in, line, line.size())) {
    lines.emplace_back(line.data(), *length);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"first\n", "second"}));
  close_input(in);
  EXPECT_EQ(in.fd, -1);
  // close_input resets the whole stream, so a read afterwards finds it not open and returns
  // nothing.
  EXPECT_FALSE(read_line(in, line, line.size()));

  EXPECT_FALSE(open_input_file(in, folder.file("missing").c_str(), buffer));
  EXPECT_FALSE(folder.exists("missing"));  // never created
  EXPECT_FALSE(in.open);
  // The system's reason comes back with the stream, in the same words on every system.
  EXPECT_EQ(in.open_failure.code, ENOENT);
  // The message is compared as text because it must not vary with the system's own wording.
  EXPECT_EQ(reason_text(in.open_failure).view(), "No such file or directory");
  EXPECT_TRUE(open_found_nothing(in));
  // A file where a folder is named: nothing there either.
  EXPECT_FALSE(open_input_file(in, (folder.file("log") + "/inside").c_str(), buffer));
  // Both ENOENT and ENOTDIR count as nothing there; the code is printed to tell which one came if
  // the check fails.
  EXPECT_TRUE(open_found_nothing(in)) << in.open_failure.code;
}

}  // namespace
}  // namespace korven::platform
