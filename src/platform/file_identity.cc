/*
 * Compares files by device and inode together; an unknown identity matches nothing, not even
 * itself, so is_among never finds one.
 */
#include "platform/file_identity.h"

namespace korven::platform {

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
