/*
 * Lists a folder's names through readdir and tells what kind of file a path names through stat.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/host_files.h"

namespace korven::platform {

bool list_folder(const char* folder, FolderEntryVisitor visit, void* context) {
  DIR* listing = opendir(folder);
  if (listing == nullptr) return false;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name(entry->d_name, std::strlen(entry->d_name));
    if (name != "." && name != "..") visit(context, name);
  }
  closedir(listing);
  return true;
}

const char* const kNullDevicePath = "/dev/null";

// stat follows symbolic links: a link to a folder gives kFolder, a dangling one kMissing, as does
// any other failure of stat. size is set only for kRegular.
HostFileKind host_file_kind(const char* path, std::uint64_t& size) {
  struct stat status {};
  if (stat(path, &status) != 0) return HostFileKind::kMissing;
  if (S_ISDIR(status.st_mode)) return HostFileKind::kFolder;
  if (!S_ISREG(status.st_mode)) return HostFileKind::kOther;
  size = static_cast<std::uint64_t>(status.st_size);
  return HostFileKind::kRegular;
}

}  // namespace korven::platform
