// Where a bulletin's path leads on a POSIX system, links followed by korven itself so that the
// rule for links in shared folders can be applied; and the path texts this takes.
#pragma once

#include <span>
#include <string_view>

namespace korven::platform {

// Copies text into out; false when it does not fit with its terminator.
bool copy_text(std::string_view text, std::span<char> out);
// Joins folder and name as folder/name (no doubled slash after "/").
bool join_path(std::string_view folder, std::string_view name, std::span<char> out);
// Splits an absolute path into its folder and its last component.
void split_path(std::string_view path, std::string_view& folder, std::string_view& name);

enum class Resolved {
  kPath,
  kDescriptor,
  kNoFile,      // names a folder, or a folder on the way is missing or is not one
  kUnusable,    // could not be followed: a look-up failed, too long, too many links
  kUnsafeLink,
};

// Where writing to path leads: the absolute path of the file, with every symbolic link on the
// way followed (a dangling last one too; the folder must exist), or the open descriptor of this
// process that the path names.
Resolved resolve_target(const char* path, std::span<char> out, int& descriptor);

}  // namespace korven::platform
