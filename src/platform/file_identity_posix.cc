/*
 * Builds identities from the device and inode that fstat or stat reports; when the call fails, the
 * default identity comes back with known false.
 */
#include <sys/stat.h>

#include "platform/file_identity.h"

namespace korven::platform {

namespace {

FileIdentity from_stat(const struct stat& status) {
  return FileIdentity{true, static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

FileIdentity identity_of_fd(int fd) {
  struct stat status {};
  // A negative fd gives an unknown identity without a system call.
  if (fd < 0 || fstat(fd, &status) != 0) return {};
  return from_stat(status);
}

FileIdentity identity_of_path(const char* path) {
  struct stat status {};
  if (stat(path, &status) != 0) return {};
  return from_stat(status);
}

}  // namespace korven::platform
