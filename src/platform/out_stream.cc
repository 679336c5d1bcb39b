#include "platform/out_stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/file_descriptor.h"

namespace korven::platform {

namespace {

// Hands `size` bytes to the sink. Once the stream has failed, later bytes are dropped: the file is
// broken already and the caller learns it from flush_out_stream.
void send(OutStream& out, const char* bytes, std::size_t size) {
  if (out.failed || size == 0) return;
  if (out.fd < 0) {
    const std::size_t room = out.memory.size() - out.memory_used;
    const std::size_t taken = size < room ? size : room;
    if (taken > 0) std::memcpy(out.memory.data() + out.memory_used, bytes, taken);
    out.memory_used += taken;
    if (taken < size) out.failed = true;
    return;
  }
  if (!write_to_descriptor(out.fd, std::string_view(bytes, size))) out.failed = true;
}

void drain(OutStream& out) {
  send(out, out.buffer.data(), out.pending);
  out.pending = 0;
}

void put_raw(OutStream& out, const char* bytes, std::size_t size) {
  while (size > 0) {
    if (out.pending == out.buffer.size()) drain(out);
    const std::size_t room = out.buffer.size() - out.pending;
    const std::size_t taken = size < room ? size : room;
    std::memcpy(out.buffer.data() + out.pending, bytes, taken);
    out.pending += taken;
    bytes += taken;
    size -= taken;
  }
}

void reset(OutStream& out) {
  out.memory_used = 0;
  out.pending = 0;
  out.failed = false;
  out.attached = true;
}

}  // namespace

void attach_out_stream(OutStream& out, int fd) {
  reset(out);
  out.fd = fd;
  out.memory = {};
}

void attach_memory_out_stream(OutStream& out, std::span<char> memory) {
  reset(out);
  out.fd = -1;
  out.memory = memory;
}

void write_text(OutStream& out, std::string_view text) {
  if (!out.attached) {
    if (!text.empty()) out.failed = true;
    return;
  }
  const char* rest = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    const void* found = std::memchr(rest, '\n', size);
    const std::size_t run =
        found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - rest);
    put_raw(out, rest, run);
    if (found == nullptr) return;
    put_raw(out, "\r\n", 2);
    rest += run + 1;
    size -= run + 1;
  }
}

void print(OutStream& out, const char* format, ...) {
  // One call composes at most kPrintLimit characters; the longest line the writers compose is
  // about 300. A longer result is written cut and the stream is marked failed, never cut silently.
  std::array<char, kPrintLimit + 1> text;
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text.data(), text.size(), format, arguments);
  va_end(arguments);
  if (length < 0) {
    out.failed = true;
    return;
  }
  const auto size = static_cast<std::size_t>(length);
  write_text(out, std::string_view(text.data(), size < kPrintLimit ? size : kPrintLimit));
  if (size > kPrintLimit) out.failed = true;
}

bool flush_out_stream(OutStream& out) {
  if (out.attached) drain(out);
  return !out.failed;
}

std::string_view memory_contents(const OutStream& out) {
  return {out.memory.data(), out.memory_used};
}

}  // namespace korven::platform
