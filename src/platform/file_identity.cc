#include "platform/file_identity.h"

#include <sys/stat.h>

namespace korven::platform {

namespace {

FileIdentity from_stat(const struct stat& status) {
  return FileIdentity{true, status.st_dev, status.st_ino};
}

}  // namespace

FileIdentity identity_of_fd(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return {};
  return from_stat(status);
}

FileIdentity identity_of_path(const char* path) {
  struct stat status {};
  if (stat(path, &status) != 0) return {};
  return from_stat(status);
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

bool is_among(const FileIdentity& file, std::span<const FileIdentity> others) {
  for (const FileIdentity& other : others) {
    if (same_file(file, other)) return true;
  }
  return false;
}

}  // namespace korven::platform
