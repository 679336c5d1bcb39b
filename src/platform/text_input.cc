#include "platform/text_input.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_text.h"
#include "platform/file_descriptor.h"

namespace korven::platform {

namespace {

// Nothing more is read after a Ctrl-Z, not even what is already buffered.
void end_for_good(InputStream& in) {
  in.start = 0;
  in.end = 0;
  in.exhausted = true;
}

// Replaces the (fully consumed) buffer contents with the next raw bytes of the source. False
// when none come: end of file, a read error or an earlier end.
bool refill(InputStream& in) {
  in.start = 0;
  in.end = 0;
  if (in.exhausted || in.buffer.empty()) {
    in.exhausted = true;
    return false;
  }
  if (in.fd < 0) {
    const std::size_t count = std::min(in.buffer.size(), in.memory.size() - in.memory_position);
    if (count > 0) std::memcpy(in.buffer.data(), in.memory.data() + in.memory_position, count);
    in.memory_position += count;
    in.end = count;
  } else {
    in.end = read_from_descriptor(in.fd, in.buffer);
  }
  if (in.end == 0) in.exhausted = true;
  return in.end > 0;
}

}  // namespace

void open_input_memory(InputStream& in, std::span<const char> bytes, std::span<char> buffer) {
  in = InputStream{};
  in.memory = bytes;
  in.buffer = buffer;
  in.open = true;
}

void open_input_descriptor(InputStream& in, int fd, std::span<char> buffer) {
  in = InputStream{};
  in.fd = fd;
  in.buffer = buffer;
  in.open = true;
}

void close_input(InputStream& in) {
  if (in.fd >= 0) close_descriptor(in.fd);
  in = InputStream{};
}

std::optional<std::size_t> read_line(InputStream& in, std::span<char> line, std::size_t limit) {
  if (!in.open || limit < 2 || line.empty()) return std::nullopt;
  const std::size_t room = std::min(limit - 1, line.size());
  std::size_t length = 0;
  while (length < room) {
    if (in.start == in.end && !refill(in)) break;
    const char character = in.buffer[in.start++];
    if (character == kCarriageReturn) continue;
    if (character == kEndOfText) {
      end_for_good(in);
      break;
    }
    line[length++] = character;
    if (character == '\n') break;
  }
  if (length == 0) return std::nullopt;
  if (length < line.size()) line[length] = '\0';
  return length;
}

std::span<const char> unread_bytes(const InputStream& in) {
  return std::span<const char>(in.buffer).subspan(in.start, in.end - in.start);
}

void consume_unread(InputStream& in, std::size_t count) {
  in.start += std::min(count, in.end - in.start);
}

}  // namespace korven::platform
