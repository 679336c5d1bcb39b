// Raw reads and writes on an open file descriptor (a C runtime descriptor on Windows). The
// buffered streams and the console go through these and nothing else.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "platform/system_error.h"

namespace korven::platform {

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Writes all of bytes, retrying interrupted calls; false on the first error. Safe to call from
// an interrupt handler.
bool write_to_descriptor(int fd, std::string_view bytes);

// Reads at most buffer.size() bytes, retrying interrupted calls: how many were read, 0 at the end
// of the file; nothing after a read error, whose reason goes to *reason when it is given. On
// Windows a pipe whose writing end was closed is at its end.
std::optional<std::size_t> read_from_descriptor(int fd, std::span<char> buffer,
                                                SystemReason* reason = nullptr);

// Closes fd. False when the system reports that written data may not have reached the file
// (an interrupted close has closed it, and counts as done).
bool close_descriptor(int fd);

// Has the system start writing fd's data to the disk without waiting for it, where it can: the
// flush that makes it durable comes later and then waits less.
void start_writing_back(int fd);

}  // namespace korven::platform
