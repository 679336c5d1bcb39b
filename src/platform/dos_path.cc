/*
 * Finds the host path of a DOS path by walking it name by name. The drive's folder starts the
 * path; each name is made a DOS name, the folder reached so far is listed, and the entry shown
 * under that name is appended. The listing calls back through take_entry into a NameChoice, which
 * keeps the match. The drive table functions around it hold the folders by letter and all rely on
 * drive_index giving kDriveCount for a byte that is no letter.
 */
#include "platform/dos_path.h"

#include <cstring>

namespace korven::platform {

namespace {

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The host path as it grows, always NUL-terminated so it can be handed to list_folder.
struct PathBuilder {
  std::array<char, kHostPathCapacity + 1> bytes{};
  std::size_t length = 0;
  std::size_t floor = 0;       // ".." never cuts below this (the drive's folder)
  std::size_t removable = 0;   // names appended that ".." may take away again

  std::string_view view() const { return {bytes.data(), length}; }

  bool append(std::string_view text) {
    // Subtracting from the capacity cannot wrap, since length never exceeds it. A text that does
    // not fit leaves the path as it was.
    if (text.size() > kHostPathCapacity - length) return false;
    std::memcpy(bytes.data() + length, text.data(), text.size());
    length += text.size();
    bytes[length] = '\0';
    return true;
  }

  bool append_name(std::string_view name) {
    // No separator is added to an empty path, which would turn a relative path into a rooted one,
    // nor after a drive folder that ends in "/".
    if (length > 0 && bytes[length - 1] != '/' && !append("/")) return false;
    return append(name);
  }

  // Cuts at the last "/" above the floor, separator included: "/srv/c/BBS" with floor 6 becomes
  // "/srv/c". Without one it cuts to the floor, so "/srv/c/BBS" with floor 7 becomes "/srv/c/".
  void remove_last_name() {
    std::size_t cut = floor;
    for (std::size_t at = length; at > floor; --at) {
      if (bytes[at - 1] == '/') {
        cut = at - 1;
        break;
      }
    }
    length = cut;
    bytes[length] = '\0';
  }
};

void take_entry(void* context, std::string_view entry) {
  consider_entry(*static_cast<NameChoice*>(context), entry);
}

// The next name after position at, skipping separators; empty at the end of the path.
std::string_view next_name(std::string_view path, std::size_t& at) {
  while (at < path.size() && is_separator(path[at])) ++at;
  const std::size_t start = at;
  while (at < path.size() && !is_separator(path[at])) ++at;
  return path.substr(start, at - start);
}

}  // namespace

bool map_drive(DriveTable& drives, char letter, std::string_view folder) {
  const std::size_t index = drive_index(letter);
  if (index >= drives.folders.size() || folder.empty() || folder.size() > kHostPathCapacity) {
    return false;
  }
  drives.folders[index].assign(folder);
  return true;
}

void unmap_drive(DriveTable& drives, char letter) {
  const std::size_t index = drive_index(letter);
  if (index < drives.folders.size()) drives.folders[index].clear();
}

bool any_drive_mapped(const DriveTable& drives) {
  for (const HostPath& folder : drives.folders) {
    if (!folder.empty()) return true;
  }
  return false;
}

std::string_view drive_folder(const DriveTable& drives, char letter) {
  const std::size_t index = drive_index(letter);
  return index < drives.folders.size() ? drives.folders[index].view() : std::string_view{};
}

std::size_t drive_index(char letter) {
  if (letter >= 'a' && letter <= 'z') return static_cast<std::size_t>(letter - 'a');
  if (letter >= 'A' && letter <= 'Z') return static_cast<std::size_t>(letter - 'A');
  return kDriveCount;
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

void consider_entry(NameChoice& choice, std::string_view entry) {
  if (choice.found) return;
  // Entries that do not match must pass through here too: next_shown_name counts them, and without
  // the first two "DUP~2.TXT" would not be found.
  if (next_shown_name(choice.names, entry).view() == choice.wanted.view()) {
    choice.chosen.assign(entry);
    choice.found = true;
  }
}

DosPathResult map_dos_path(const DriveTable& drives, std::string_view dos_path, HostPath& host) {
  PathBuilder path;
  std::size_t at = 0;
  const bool has_letter = dos_path.size() >= 2 && dos_path[1] == ':';
  const bool on_drive = has_letter || (!dos_path.empty() && is_separator(dos_path[0]));
  const auto fail = [&](DosPathResult result) {
    host.assign(path.view());
    return result;
  };
  if (on_drive) {
    const std::string_view folder =
        drive_folder(drives, has_letter ? dos_path[0] : drives.current_drive);
    if (folder.empty()) return fail(DosPathResult::kDriveNotMapped);
    if (!path.append(folder)) return fail(DosPathResult::kTooLong);
    path.floor = path.length;
    at = has_letter ? 2 : 0;
  }

  std::string_view name = next_name(dos_path, at);
  while (!name.empty()) {
    // Looks one name ahead, as the last name is treated differently. A trailing separator gives no
    // further name, so BBS is the last one in "C:\BBS\".
    const std::string_view following = next_name(dos_path, at);
    if (name == "..") {
      // On a drive, a ".." with nothing left to remove is dropped. On a relative path it is
      // appended but not counted as removable, so a second ".." adds to it instead of cancelling
      // it.
      if (path.removable > 0) {
        path.remove_last_name();
        --path.removable;
      } else if (!on_drive && !path.append_name(name)) {
        return fail(DosPathResult::kTooLong);
      }
    } else if (name != ".") {
      NameChoice choice;  // some 40 KB, on the stack as the run allocates nothing
      if (!dos_name_of(name, choice.wanted)) return fail(DosPathResult::kNotDosName);
      if (following.empty()) {
        const DosDevice device = dos_device(choice.wanted, drives.serial);
        if (device == DosDevice::kOther) return fail(DosPathResult::kDevice);
        if (device == DosDevice::kNul) {
          host.assign(kNullDevicePath);
          return DosPathResult::kMapped;
        }
      }
      // An empty relative path is listed as ".". A file used as a folder is caught here, when the
      // name after it is looked up.
      if (!list_folder(path.length > 0 ? path.bytes.data() : ".", take_entry, &choice)) {
        return fail(DosPathResult::kFolderMissing);
      }
      // A missing folder fails at once, even if a later ".." would have removed it again.
      if (!choice.found && !following.empty()) return fail(DosPathResult::kFolderMissing);
      if (!path.append_name(choice.found ? choice.chosen.view() : choice.wanted.view())) {
        return fail(DosPathResult::kTooLong);
      }
      ++path.removable;
    }
    name = following;
  }
  host.assign(path.view());
  return DosPathResult::kMapped;
}

}  // namespace korven::platform
