/*
 * Identifies a file by its device and inode numbers, so hard links and symbolic links to one file
 * give the same pair. A failed lookup, or a negative descriptor, gives a default FileIdentity.
 */
#include "platform/os/file_identity_posix.h"

namespace korven::platform {

FileIdentity identity_of_stat(const struct stat& status) {
  return FileIdentity{true, static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

FileIdentity identity_of_fd(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return {};
  return identity_of_stat(status);
}

FileIdentity identity_of_path(const char* path) {
  struct stat status {};
  if (stat(path, &status) != 0) return {};
  return identity_of_stat(status);
}

}  // namespace korven::platform
