/*
 * Checks the output stream against a memory sink, where the bytes that arrive can be compared
 * exactly. Each test attaches a stream to a vector, writes, flushes and then looks at
 * memory_contents; without the flush the text would still sit in the stream's buffer. The vector
 * must outlive the stream's use, as the stream holds only a span of it.
 */
#include "platform/out_stream.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korven::platform {
namespace {

// Streams are large; tests keep them off the stack.
std::unique_ptr<OutStream> memory_stream(std::vector<char>& memory) {
  auto out = std::make_unique<OutStream>();
  attach_memory_out_stream(*out, memory);
  return out;
}

TEST(OutStream, EveryLineEndBecomesCrLfAndNoOtherByteChanges) {
  std::vector<char> memory(64);
  auto out = memory_stream(memory);
  // The length is given because the text holds a NUL. Its four "\n" each gain a CR, so 10 bytes
  // become 14, and the CR already before one of them stays, giving CR CR LF.
  const std::string text("a\nb\r\n\0\x1A\xDB\n\n", 10);
  write_text(*out, text);
  ASSERT_TRUE(flush_out_stream(*out));
  EXPECT_EQ(memory_contents(*out), std::string_view("a\r\nb\r\r\n\0\x1A\xDB\r\n\r\n", 14));
}

TEST(OutStream, CrLfSplitAcrossBufferBoundaryAndManyDrains) {
  const std::size_t buffer = OutStream{}.buffer.size();
  // With a lead of buffer - 1 the CR takes the last byte of the buffer and the LF starts the next
  // one; with a lead of exactly buffer the CR itself forces the drain. The last lead repeats the
  // split after two full drains.
  for (const std::size_t lead : {buffer - 1, buffer, buffer + 1, 3 * buffer - 1}) {
    SCOPED_TRACE(lead);
    std::vector<char> memory(lead + 16);
    auto out = memory_stream(memory);
    write_text(*out, std::string(lead, 'x'));
    write_text(*out, "\nz\n");
    ASSERT_TRUE(flush_out_stream(*out));
    EXPECT_EQ(memory_contents(*out), std::string(lead, 'x') + "\r\nz\r\n");
  }
}

TEST(OutStream, PrintFormats) {
  // Each call prints into a fresh stream and returns what arrived.
  std::vector<char> memory(8192);
  auto out = std::make_unique<OutStream>();
  auto printed = [&](auto&& call) {
    // Attaching resets the fill count and the failed flag, so each result starts at the front of
    // the same memory.
    attach_memory_out_stream(*out, memory);
    call(*out);
    EXPECT_TRUE(flush_out_stream(*out));
    return std::string(memory_contents(*out));
  };
  EXPECT_EQ(printed([](OutStream& o) { print(o, "%s Total Callers To %s\n", "1234", "Board"); }),
            "1234 Total Callers To Board\r\n");
  EXPECT_EQ(printed([](OutStream& o) { print(o, "[%u]", 65535u); }), "[65535]");
  EXPECT_EQ(printed([](OutStream& o) { print(o, "[%d][%d]", -1, 150); }), "[-1][150]");
  EXPECT_EQ(printed([](OutStream& o) { print(o, "[%3d][%3d][%3d]", 5, -5, 1234); }),
            "[  5][ -5][1234]");
  EXPECT_EQ(printed([](OutStream& o) { print(o, "[%c]", 0x1DB & 0xFF); }), "[\xDB]");
  // The width is a minimum: 0x1F4 keeps its three digits.
  EXPECT_EQ(printed([](OutStream& o) { print(o, "[%02X][%02X][%02X]", 0u, 0xAu, 0x1F4u); }),
            "[00][0A][1F4]");
  // A header text of 256 characters and a RIP line of about 300 arrive whole.
  const std::string header(255, 'h');
  EXPECT_EQ(printed([&](OutStream& o) { print(o, "%s\n", header.c_str()); }), header + "\r\n");
  const std::string rip(300, 'r');
  EXPECT_EQ(printed([&](OutStream& o) { print(o, "!|%s|", rip.c_str()); }), "!|" + rip + "|");
}

TEST(OutStream, PrintBeyondItsLimitIsAFailureNotASilentCut) {
  // Room for 4095 whole characters and 4095 cut ones, so the sink does not overflow and the
  // failure can come only from the print limit.
  std::vector<char> memory(2 * kPrintLimit);
  auto out = memory_stream(memory);
  const std::string fits(kPrintLimit, 'a');
  print(*out, "%s", fits.c_str());
  EXPECT_TRUE(flush_out_stream(*out));
  const std::string longer(kPrintLimit + 1, 'b');
  print(*out, "%s", longer.c_str());
  EXPECT_FALSE(flush_out_stream(*out));
}

TEST(OutStream, OverflowingMemoryFailsAndKeepsWhatFitted) {
  std::vector<char> memory(5);
  auto out = memory_stream(memory);
  write_text(*out, "abcd");
  EXPECT_TRUE(flush_out_stream(*out));
  write_text(*out, "\n");  // CR fits, LF does not
  EXPECT_FALSE(flush_out_stream(*out));
  EXPECT_EQ(memory_contents(*out), "abcd\r");
  // A failed stream stays failed: the later bytes are dropped and what had arrived is kept.
  write_text(*out, "more");
  EXPECT_FALSE(flush_out_stream(*out));
  EXPECT_EQ(memory_contents(*out), "abcd\r");
}

TEST(OutStream, AttachingAgainStartsAFreshStream) {
  std::vector<char> small(1);
  auto out = memory_stream(small);
  write_text(*out, "too long");
  EXPECT_FALSE(flush_out_stream(*out));
  std::vector<char> large(16);
  // The new attachment clears the failure left by the 1-byte sink.
  attach_memory_out_stream(*out, large);
  write_text(*out, "ok\n");
  EXPECT_TRUE(flush_out_stream(*out));
  EXPECT_EQ(memory_contents(*out), "ok\r\n");
}

}  // namespace
}  // namespace korven::platform
