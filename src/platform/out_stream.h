// Buffered output in DOS text mode: every "\n" written becomes CR LF. A failed write is
// remembered, so that the caller can tell a complete file from a broken one.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace korven::platform {

struct OutStream {
  int fd = -1;                    // the sink; -1 when writing to memory
  std::span<char> memory;         // the sink when fd is -1 (tests, fuzzing); overflowing fails
  std::size_t memory_used = 0;
  std::array<char, 16384> buffer;  // no initializer: only read as far as it was written
  std::size_t pending = 0;        // bytes of buffer not yet handed to the sink
  bool failed = false;            // a write to the sink failed or the memory sink overflowed
  bool attached = false;
};

void attach_out_stream(OutStream& out, int fd);
void attach_memory_out_stream(OutStream& out, std::span<char> memory);

// Writes the bytes of text, each "\n" as CR LF.
void write_text(OutStream& out, std::string_view text);

// The most characters one print call composes. A longer result is written cut and the stream
// is marked failed.
inline constexpr std::size_t kPrintLimit = 4095;

// printf-style formatted write, then as write_text.
void print(OutStream& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Hands every pending byte to the sink; false when anything written so far failed.
bool flush_out_stream(OutStream& out);

// What a memory sink holds so far (after flush_out_stream).
std::string_view memory_contents(const OutStream& out);

}  // namespace korven::platform
