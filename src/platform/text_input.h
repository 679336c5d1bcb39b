// Reading DOS text files: every CR byte is dropped wherever it stands, a Ctrl-Z byte ends the
// file, and a line read delivers at most limit - 1 characters, its line end included; the rest of
// a longer line arrives with the next read. A NUL byte is an ordinary character.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "platform/system_error.h"

namespace korven::platform {

// Characters one line read delivers at most, the line end included.
inline constexpr std::size_t kLineLimit = 256;

// An input opened from a file descriptor or, for tests and fuzzing, from bytes in memory. The
// opener supplies the buffer; its size changes nothing but speed.
struct InputStream {
  int fd = -1;                          // the file; -1 when reading from memory or when closed
  std::span<const char> memory;         // the source when fd is -1
  std::size_t memory_position = 0;
  bool memory_fails = false;            // a read past the memory's bytes fails (for tests)
  std::span<char> buffer;               // raw bytes as read, not yet translated
  std::size_t start = 0;                // unread bytes are buffer[start, end)
  std::size_t end = 0;
  bool exhausted = false;               // end of file, Ctrl-Z or a read error seen
  bool failed = false;                  // a read error: what was delivered is not the whole file
  bool open = false;
  SystemReason open_failure;            // why open_input_file failed, when the system told
  SystemReason read_failure;            // why a read failed, when the system told
};

// Opens path read-only, never creating it and never locking it (another program may be writing
// it). A directory, or a path that cannot be opened for reading, gives false, with the system's
// reason in in.open_failure.
bool open_input_file(InputStream& in, const char* path, std::span<char> buffer);
// After a failed open: whether nothing is there (no such file, or a folder on the way missing or
// a file), rather than something that cannot be opened (no permission, a disk error, a folder).
bool open_found_nothing(const InputStream& in);
// After a failed open: whether the file is there but another program holds it open without
// sharing it (Windows; POSIX has no such holding).
bool open_found_in_use(const InputStream& in);

// How input from memory ends after its bytes: as a file does, or, to try a reader, in a read
// error.
enum class MemoryEnd { kEndOfFile, kReadError };
void open_input_memory(InputStream& in, std::span<const char> bytes, std::span<char> buffer,
                       MemoryEnd end = MemoryEnd::kEndOfFile);
// Makes in read bytes already read into a buffer (a chunk read with read_at), where they stand:
// they are translated in place, and the input ends after them.
void open_input_buffered(InputStream& in, std::span<char> bytes);
// Makes in read from fd, a file already opened for reading (for the realisations of
// open_input_file); in owns it from now on and close_input closes it.
void open_input_descriptor(InputStream& in, int fd, std::span<char> buffer);
void close_input(InputStream& in);

// Ends in as a read error does, for a reader that reads its file by other means (read_at.h).
void end_with_read_error(InputStream& in, SystemReason reason = {});

// What the first bytes of a text file tell of how it was saved.
enum class TextStart {
  kPlain,     // bytes of a code page, as the file is read
  kUtf8Mark,  // a UTF-8 byte order mark, which was skipped (Notepad's "UTF-8 with BOM")
  kUtf16,     // a UTF-16 byte order mark (Notepad's "Unicode"): not text this reader can read
};

// Looks at the start of a freshly opened input (a buffer of at least 3 bytes): a UTF-8 byte
// order mark (EF BB BF) is skipped, so that reading begins after it; a UTF-16 one (FF FE or
// FE FF) is told and left where it is.
TextStart skip_byte_order_mark(InputStream& in);

// Reads the next line into `line` (at most limit - 1 characters, limit <= line.size() + 1) and
// returns its length. At the end of the input returns nothing and leaves `line` as it was; so
// does a read error, which sets in.failed (what came before it is delivered first).
std::optional<std::size_t> read_line(InputStream& in, std::span<char> line, std::size_t limit);

// For a reader that works on the buffered bytes directly: the raw bytes not yet delivered (CR
// and Ctrl-Z still in them), and consuming the first `count` of them as if delivered. The next
// read_line goes on right after the consumed bytes; when nothing is left it refills the buffer.
std::span<const char> unread_bytes(const InputStream& in);
void consume_unread(InputStream& in, std::size_t count);

// For a reader of bytes that are not DOS text: the next bytes of the input as they are, CR and
// Ctrl-Z kept, the buffered ones first, consumed. Empty at the end, and after a read error, which
// sets in.failed.
std::span<const char> read_raw(InputStream& in);

}  // namespace korven::platform
