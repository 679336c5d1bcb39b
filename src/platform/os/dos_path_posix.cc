/*
 * Walks a folder with readdir and passes each name but "." and ".." to the visitor, returning
 * false only when the folder cannot be opened.
 */
#include <dirent.h>

#include <cstring>

#include "platform/dos_path.h"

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

}  // namespace korven::platform
