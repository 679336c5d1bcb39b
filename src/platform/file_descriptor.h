// Raw reads and writes on an open file descriptor (a C runtime descriptor on Windows). The
// buffered streams and the console go through these and nothing else.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace korven::platform {

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Writes all of bytes, retrying interrupted calls; false on the first error. Safe to call from
// an interrupt handler.
bool write_to_descriptor(int fd, std::string_view bytes);

// Reads at most buffer.size() bytes, retrying interrupted calls. 0 at the end of the file and
// after a read error, which a reader treats alike.
std::size_t read_from_descriptor(int fd, std::span<char> buffer);

// Closes fd. False when the system reports that written data may not have reached the file
// (an interrupted close has closed it, and counts as done).
bool close_descriptor(int fd);

}  // namespace korven::platform
