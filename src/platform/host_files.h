// What the DOS world asks of the host's files: a folder's entries, the null device, what a path
// names (os/host_files_<system>.cc).
#pragma once

#include <cstdint>
#include <string_view>

namespace korven::platform {

// Calls visit for every entry of folder except "." and ".."; false if the folder cannot be read.
using FolderEntryVisitor = void (*)(void* context, std::string_view entry);
bool list_folder(const char* folder, FolderEntryVisitor visit, void* context);

// The host's device that takes every byte written and reads as empty (NUL).
extern const char* const kNullDevicePath;

enum class HostFileKind { kMissing, kFolder, kRegular, kOther };
// What path names on the host, following links; size is set for a regular file.
HostFileKind host_file_kind(const char* path, std::uint64_t& size);

}  // namespace korven::platform
