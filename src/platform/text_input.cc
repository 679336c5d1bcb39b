#include "platform/text_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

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

// Appends the next raw bytes of the source to the buffered ones, as many as the buffer has room
// for (some room is left). False when none come: end of file or a read error.
bool read_more(InputStream& in) {
  const std::span<char> room = in.buffer.subspan(in.end);
  std::optional<std::size_t> count = 0;
  if (in.fd < 0) {
    count = std::min(room.size(), in.memory.size() - in.memory_position);
    if (*count > 0) std::memcpy(room.data(), in.memory.data() + in.memory_position, *count);
    in.memory_position += *count;
    if (*count == 0 && in.memory_fails) count = std::nullopt;
  } else {
    count = read_from_descriptor(in.fd, room, &in.read_failure);
  }
  if (!count) {
    in.failed = true;
    count = 0;
  }
  in.end += *count;
  if (*count == 0) in.exhausted = true;
  return *count > 0;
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
  return read_more(in);
}

}  // namespace

bool open_found_nothing(const InputStream& in) {
  return in.open_failure.code == ENOENT || in.open_failure.code == ENOTDIR;
}

bool open_found_in_use(const InputStream& in) { return in.open_failure.code == EBUSY; }

void open_input_memory(InputStream& in, std::span<const char> bytes, std::span<char> buffer,
                       MemoryEnd end) {
  in = InputStream{};
  in.memory = bytes;
  in.memory_fails = end == MemoryEnd::kReadError;
  in.buffer = buffer;
  in.open = true;
}

void open_input_buffered(InputStream& in, std::span<char> bytes) {
  in = InputStream{};
  in.buffer = bytes;
  in.end = bytes.size();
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

void end_with_read_error(InputStream& in, SystemReason reason) {
  end_for_good(in);
  in.failed = true;
  in.read_failure = reason;
}

TextStart skip_byte_order_mark(InputStream& in) {
  constexpr std::size_t kLongestMark = 3;
  while (in.open && in.end - in.start < kLongestMark && !in.exhausted &&
         in.end < in.buffer.size()) {
    read_more(in);
  }
  const std::string_view head(in.buffer.data() + in.start,
                              std::min(kLongestMark, in.end - in.start));
  if (head == "\xEF\xBB\xBF") {
    in.start += head.size();
    return TextStart::kUtf8Mark;
  }
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) return TextStart::kUtf16;
  return TextStart::kPlain;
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
      in.failed = false;  // a read ahead past the text's end lost none of it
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

std::span<const char> read_raw(InputStream& in) {
  if (!in.open || (in.start == in.end && !refill(in))) return {};
  const std::span<const char> bytes = unread_bytes(in);
  in.start = in.end;
  return bytes;
}

}  // namespace korven::platform
