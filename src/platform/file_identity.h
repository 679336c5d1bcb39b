// Which file a path or an open descriptor stands for, so that the run can refuse to open one
// file twice the way exclusive sharing would.
#pragma once

#include <cstdint>
#include <span>

namespace korven::platform {

// The system's numbers for a file, widened to fixed sizes (device and inode on POSIX, volume
// serial and file index on Windows).
struct FileIdentity {
  bool known = false;  // false: nothing there (yet), or it could not be looked at
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

FileIdentity identity_of_fd(int fd);
FileIdentity identity_of_path(const char* path);  // follows symbolic links
bool same_file(const FileIdentity& a, const FileIdentity& b);
bool is_among(const FileIdentity& file, std::span<const FileIdentity> others);

}  // namespace korven::platform
