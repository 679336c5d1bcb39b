/*
 * Turns a DOS path into a host path in two stages. First the path is worked out as text: bytes are
 * checked, dots resolved and names cut to 8.3, with no folder looked at. Then the host path grows
 * from the drive's folder, or from the host's current folder, one name at a time: each folder is
 * listed, its entries are fed in order to a NameChoice, and the entry DOSBox would take for the
 * wanted name is appended in the host's own spelling. The drive table supplies the starting
 * folders and the device settings and is not changed by the mapping.
 */
#include "dos/dos_path.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/file_identity.h"
#include "platform/system_conventions.h"

namespace korven::dos {

using platform::FileIdentity;
using platform::identity_of_path;
using platform::kNullDevicePath;
using platform::list_folder;
using platform::same_file;

namespace {

// Bytes outside a-z come back unchanged, so code page bytes from 0x80 up are never altered.
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// How DOSBox's DOS takes one byte of a path: kept (a letter in upper case), a separator, dropped
// (a blank) or refused.
enum class PathByte { kKept, kSeparator, kDropped, kRefused, kHigh };

PathByte path_byte(char c) {
  // Plain char may be signed, in which case 0xA0 would be negative and fail every comparison with
  // 0x80 or above.
  const auto byte = static_cast<unsigned char>(c);
  // Of the bytes 0x80-0xFF DOSBox 0.74 keeps five (in code page 437 a non-breaking space, a
  // acute, a box corner, sigma and the division sign).
  if (byte >= 0x80) {
    return byte == 0xa0 || byte == 0xbd || byte == 0xe5 || byte == 0xf6 || byte == 0xff
               ? PathByte::kKept
               : PathByte::kHigh;
  }
  if (c == ' ') return PathByte::kDropped;
  if (is_separator(c)) return PathByte::kSeparator;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    return PathByte::kKept;
  }
  // DOSBox also keeps "*" and "?", and makes host names of them: refused here.
  return std::string_view("$#@()!%{}`~_-.&'+^").find(c) != std::string_view::npos
             ? PathByte::kKept
             : PathByte::kRefused;
}

// Drops the last name of a DOS path such as "BBS\NODE1"; false at the root.
bool drop_last_name(HostPath& names) {
  if (names.empty()) return false;
  // "BBS\NODE1" has its last separator at 3 and becomes "BBS"; "BBS" has none and becomes empty,
  // which is the root.
  const std::size_t cut = names.view().rfind('\\');
  names.assign(names.view().substr(0, cut == std::string_view::npos ? 0 : cut));
  return true;
}

bool append_name(HostPath& names, std::string_view name) {
  const std::size_t separator = names.empty() ? 0 : 1;
  // The separator counts towards the capacity: "BBS" and "NODE1" need 3 + 1 + 5 = 9 bytes. The
  // check comes before any copying, so on false names is unchanged.
  if (names.length + separator + name.size() > HostPath::capacity()) return false;
  std::array<char, kHostPathCapacity> joined{};
  std::memcpy(joined.data(), names.bytes.data(), names.length);
  if (separator > 0) joined[names.length] = '\\';
  std::memcpy(joined.data() + names.length + separator, name.data(), name.size());
  names.assign({joined.data(), names.length + separator + name.size()});
  return true;
}

// Takes one name of a path, blanks dropped already, into the DOS path being made.
DosPathResult take_name(std::string_view name, DosFullPath& full) {
  // Empty names come from a leading, doubled or trailing separator and from an empty path; like
  // "." they leave the path as it is.
  if (name.empty() || name == ".") return DosPathResult::kMapped;
  if (name.find_first_not_of('.') == std::string_view::npos) {
    // One dot is the folder itself, so a name of n dots goes up n - 1 times: ".." once, "..."
    // twice.
    for (std::size_t up = 1; up < name.size(); ++up) {
      // The drop must be tried first, as it does the work. Climbs are counted only without a
      // drive; on a drive a ".." at the root has no effect.
      if (!drop_last_name(full.names) && full.drive == 0) ++full.climbs;
    }
    return DosPathResult::kMapped;
  }
  DosName dos_name;
  if (!dos_name_of(name, dos_name)) return DosPathResult::kNotDosName;
  return append_name(full.names, dos_name.view()) ? DosPathResult::kMapped
                                                  : DosPathResult::kTooLong;
}

// The host path as it grows, always NUL-terminated so it can be handed to list_folder.
struct PathBuilder {
  // One byte beyond the capacity keeps room for the NUL when the path is full.
  std::array<char, kHostPathCapacity + 1> bytes{};
  std::size_t length = 0;

  std::string_view view() const { return {bytes.data(), length}; }
  // An empty path is listed as the current folder, while view() stays empty, so a relative result
  // does not begin with "./".
  const char* folder() const { return length > 0 ? bytes.data() : "."; }

  bool append(std::string_view text) {
    // Length never passes the capacity, so the subtraction cannot wrap, whereas a sum with a huge
    // text size could. On false nothing has been written.
    if (text.size() > kHostPathCapacity - length) return false;
    std::memcpy(bytes.data() + length, text.data(), text.size());
    length += text.size();
    bytes[length] = '\0';
    return true;
  }

  // A drive's folder may end in a separator of its own (C:\DOSBOX\ on Windows): no second.
  bool append_name(std::string_view name) {
    // Elsewhere than on Windows a backslash is an ordinary byte of a file name, so a folder ending
    // in one still needs its "/".
    const bool windows = platform::this_system() == platform::SystemKind::kWindows;
    const bool ends_in_separator =
        length > 0 && (bytes[length - 1] == '/' || (windows && bytes[length - 1] == '\\'));
    if (length > 0 && !ends_in_separator && !append("/")) return false;
    return append(name);
  }
};

// Fits consider_entry to list_folder's callback; context must point to the NameChoice of the
// folder being listed.
void take_entry(void* context, std::string_view entry) {
  consider_entry(*static_cast<NameChoice*>(context), entry);
}

// Whether folder is the folder of a mapped drive: a DOS root, which ".." does not leave.
bool is_drive_root(const DriveTable& drives, const char* folder) {
  // The folder is compared by file identity, not by text, because a relative path such as "../.."
  // has to be recognised as a drive mapped by an absolute one.
  const FileIdentity identity = identity_of_path(folder);
  if (!identity.known) return false;
  for (const HostPath& drive : drives.folders) {
    if (!drive.empty() && same_file(identity, identity_of_path(drive.c_str()))) return true;
  }
  return false;
}

}  // namespace

bool map_drive(DriveTable& drives, char letter, std::string_view folder) {
  const std::size_t index = drive_index(letter);
  // A byte that is no letter gives index kDriveCount, which fails the first test. Whether the
  // folder exists is not checked here; map_dos_path finds out when it lists it.
  if (index >= drives.folders.size() || folder.empty() || folder.size() > kHostPathCapacity) {
    return false;
  }
  drives.folders[index].assign(folder);
  // The current folder belonged to the earlier mapping and may not exist below the new one.
  drives.current_folders[index].clear();
  return true;
}

void unmap_drive(DriveTable& drives, char letter) {
  const std::size_t index = drive_index(letter);
  if (index < drives.folders.size()) {
    drives.folders[index].clear();
    drives.current_folders[index].clear();
  }
}

std::string_view drive_folder(const DriveTable& drives, char letter) {
  const std::size_t index = drive_index(letter);
  // An unmapped letter and a byte that is no letter both give an empty view, so a caller needs one
  // test for the two.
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
  const std::size_t place = choice.entries++;
  // next_shown_name has to run for every entry, matching or not, since each name given out decides
  // the aliases of later entries.
  if (next_shown_name(choice.names, entry).view() != choice.wanted.view()) return;
  // Twins beyond the array are still counted below; that is how choose_entry learns that some were
  // not kept.
  if (choice.twin_count < choice.twins.size()) {
    choice.twins[choice.twin_count].assign(entry);
    choice.twin_entries[choice.twin_count] = place;
  }
  ++choice.twin_count;
}

Choice choose_entry(const NameChoice& choice, std::string_view& chosen) {
  if (choice.twin_count == 0) return Choice::kNone;
  // A single match needs no sorting, so it is found even in a folder with more entries than are
  // remembered.
  if (choice.twin_count == 1) {
    chosen = choice.twins[0].view();
    return Choice::kChosen;
  }
  if (choice.twin_count > choice.twins.size() || choice.entries > choice.names.count) {
    return Choice::kAmbiguous;
  }
  // The folder's names sorted as DOSBox keeps them: "." and ".." (places count and count + 1),
  // then every entry; one name's entries in listing order.
  const std::size_t count = choice.names.count;
  std::array<std::uint16_t, FolderNames::kMaxRemembered + 2> order{};
  for (std::size_t at = 0; at < count + 2; ++at) order[at] = static_cast<std::uint16_t>(at);
  const auto name_at = [&](std::size_t place) -> std::string_view {
    if (place == count) return ".";
    if (place == count + 1) return "..";
    return choice.names.shown[place].name.view();
  };
  std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count + 2),
            [&](std::uint16_t a, std::uint16_t b) {
              const int compared = name_at(a).compare(name_at(b));
              // std::sort does not keep equal elements in order, so the place breaks ties and
              // entries of one name stay in listing order.
              return compared != 0 ? compared < 0 : a < b;
            });
  // DOSBox's halving search; the wanted name is there, so it ends on one of its entries.
  chosen = choice.twins[0].view();
  // Signed, because high can drop to -1 when the search runs off the front.
  std::ptrdiff_t low = 0;
  std::ptrdiff_t high = static_cast<std::ptrdiff_t>(count + 1);
  while (low <= high) {
    // The folder's size decides which twin is met. Take ".", "..", two twins and two later names:
    // high is 5, the middle 2, the first twin. With three later names high is 6, the middle 3, the
    // second twin.
    const std::ptrdiff_t middle = (low + high) / 2;
    const std::size_t place = order[static_cast<std::size_t>(middle)];
    const int compared = choice.wanted.view().compare(name_at(place));
    if (compared > 0) {
      low = middle + 1;
    } else if (compared < 0) {
      high = middle - 1;
    } else {
      for (std::size_t twin = 0; twin < choice.twin_count; ++twin) {
        if (choice.twin_entries[twin] == place) chosen = choice.twins[twin].view();
      }
      return Choice::kChosen;
    }
  }
  return Choice::kNone;
}

DosPathResult make_dos_path(const DriveTable& drives, std::string_view dos_path,
                            DosFullPath& full) {
  full = DosFullPath{};
  // A leading blank is refused here, before the loop that would simply drop it.
  if (dos_path.empty() || dos_path[0] == ' ') return DosPathResult::kNotDosName;
  // Any byte before the colon is taken as a drive; "1:" then fails as not mapped, not as a bad
  // name.
  const bool has_letter = dos_path.size() >= 2 && dos_path[1] == ':';
  std::string_view rest = has_letter ? dos_path.substr(2) : dos_path;
  // The path as DOSBox's DOS reads it: blanks dropped, bytes checked.
  std::array<char, kHostPathCapacity> kept{};
  std::size_t length = 0;
  // Only as much as the buffer holds is scanned, and each byte adds at most one. A refused byte in
  // that part is reported ahead of kTooLong.
  for (char c : rest.substr(0, kept.size())) {
    switch (path_byte(c)) {
      case PathByte::kKept: kept[length++] = fold(c); break;
      case PathByte::kSeparator: kept[length++] = '\\'; break;
      case PathByte::kDropped: break;
      case PathByte::kRefused: return DosPathResult::kNotDosName;
      case PathByte::kHigh: return DosPathResult::kHighByte;
    }
  }
  if (rest.size() > kept.size()) return DosPathResult::kTooLong;
  const std::string_view path(kept.data(), length);
  // Judged after blanks are dropped, so "C: \BBS" is rooted too.
  const bool rooted = !path.empty() && path[0] == '\\';
  if (has_letter || rooted) {
    full.drive = has_letter ? dos_path[0] : drives.current_drive;
    // Must come before current_folders is indexed below: a byte that is no letter has no folder
    // and leaves here, so drive_index stays in range.
    if (drive_folder(drives, full.drive).empty()) return DosPathResult::kDriveNotMapped;
    full.drive = fold(full.drive);
    if (!rooted) full.names.assign(drives.current_folders[drive_index(full.drive)].view());
  }
  std::size_t at = 0;
  // With <= an empty path or a trailing separator still passes one empty name to take_name, which
  // ignores it.
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('\\', at), path.size());
    const DosPathResult result = take_name(path.substr(at, end - at), full);
    if (result != DosPathResult::kMapped) return result;
    at = end + 1;
  }
  return DosPathResult::kMapped;
}

DosPathResult map_dos_path(const DriveTable& drives, std::string_view dos_path, HostPath& host) {
  PathBuilder path;
  const auto fail = [&](DosPathResult result) {
    host.assign(path.view());
    return result;
  };
  DosFullPath full;
  const DosPathResult made = make_dos_path(drives, dos_path, full);
  if (made != DosPathResult::kMapped) return fail(made);
  if (full.drive != 0) {
    if (!path.append(drive_folder(drives, full.drive))) return fail(DosPathResult::kTooLong);
  }
  // The test is repeated before each step, so climbing ends on reaching a drive's folder, however
  // many climbs are left.
  for (std::size_t up = 0; up < full.climbs && !is_drive_root(drives, path.folder()); ++up) {
    if (!path.append_name("..")) return fail(DosPathResult::kTooLong);
  }

  const std::string_view names = full.names.view();
  std::size_t at = 0;
  while (at < names.size()) {
    const std::size_t end = std::min(names.find('\\', at), names.size());
    const bool last = end == names.size();
    NameChoice choice;  // some 40 KB, on the stack as the run allocates nothing
    choice.wanted.assign(names.substr(at, end - at));
    at = end + 1;
    // Even the last name's folder is listed before devices are looked at, so NUL in a missing
    // folder gives kFolderMissing.
    if (!list_folder(path.folder(), take_entry, &choice)) {
      return fail(DosPathResult::kFolderMissing);
    }
    // A device name in the middle of a path is looked up as a folder like any other name.
    if (last) {
      const DosDevice device = dos_device(choice.wanted, drives.devices);
      if (device == DosDevice::kOther) return fail(DosPathResult::kDevice);
      if (device == DosDevice::kNul) {
        host.assign(kNullDevicePath);
        return DosPathResult::kMapped;
      }
    }
    std::string_view chosen;
    const Choice found = choose_entry(choice, chosen);
    if (found == Choice::kAmbiguous) return fail(DosPathResult::kAmbiguous);
    // A missing last name is no failure: the DOS name itself is appended below, so that a file can
    // be created there.
    if (found == Choice::kNone && !last) return fail(DosPathResult::kFolderMissing);
    // chosen points into choice, which ends with this turn of the loop, so it must be copied into
    // the path now.
    if (!path.append_name(found == Choice::kChosen ? chosen : choice.wanted.view())) {
      return fail(DosPathResult::kTooLong);
    }
  }
  host.assign(path.view());
  return DosPathResult::kMapped;
}

}  // namespace korven::dos
