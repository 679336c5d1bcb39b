#include "dos/dosbox_config.h"

#include <algorithm>
#include <array>

namespace korven::dos {

namespace {

constexpr std::size_t kMaxWords = 32;

// The words of one command line, their quotes removed, copied into a buffer of their own.
struct Words {
  std::array<char, kHostPathCapacity + 256> bytes{};
  std::array<std::string_view, kMaxWords> words{};
  std::size_t count = 0;
  bool overflow = false;  // a word or the words did not fit: the line is not to be trusted
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }



bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view trim_start(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The folder of a MOUNT with "~" or "~/" at its start made the home folder; false when it does
// not fit.
bool expand_folder(const DosboxReading& reading, std::string_view folder,
                   HostPath& expanded) {
  std::string_view home;
  if (folder == "~" || folder.starts_with("~/")) {
    home = reading.home;
    folder.remove_prefix(1);
  }
  if (home.size() + folder.size() > kHostPathCapacity) return false;
  std::array<char, kHostPathCapacity> joined{};
  std::copy(home.begin(), home.end(), joined.begin());
  std::copy(folder.begin(), folder.end(), joined.begin() + static_cast<std::ptrdiff_t>(home.size()));
  expanded.assign({joined.data(), home.size() + folder.size()});
  return true;
}

// "serialN=VALUE" of the [serial] section.
void read_serial(std::string_view line, DriveTable& drives) {
  const std::size_t equals = line.find('=');
  if (equals == line.npos) return;
  const std::string_view key = trim_end(line.substr(0, equals));
  if (key.size() != 7 || !same_name_ignoring_case(key.substr(0, 6), "serial") || key[6] < '1' ||
      key[6] > '4') {
    return;
  }
  const std::string_view value = trim_start(line.substr(equals + 1));
  const std::string_view type = value.substr(0, value.find_first_of(" \t"));
  drives.devices.serial[static_cast<std::size_t>(key[6] - '1')] =
      !same_name_ignoring_case(type, "disabled");
}

// "ems=VALUE" of the [dos] section: EMMXXXX0 is a device unless expanded memory is off.
void read_dos(std::string_view line, DriveTable& drives) {
  const std::size_t equals = line.find('=');
  if (equals == line.npos || !same_name_ignoring_case(trim_end(line.substr(0, equals)), "ems")) {
    return;
  }
  const std::string_view value = trim_end(trim_start(line.substr(equals + 1)));
  for (std::string_view off : {"false", "off", "0"}) {
    if (same_name_ignoring_case(value, off)) drives.devices.ems = false;
  }
  for (std::string_view on : {"true", "on", "1"}) {
    if (same_name_ignoring_case(value, on)) drives.devices.ems = true;
  }
}

// CD's argument, as DOSBox's DOS changes folder: the path it makes of it (on the current drive
// unless it names one) becomes the drive's current folder if it is a folder there. "CD" alone
// and "CD X:" only show a folder.
void change_folder(const DosboxReading& reading, std::string_view argument,
                   DriveTable& drives) {
  argument = trim_end(trim_start(argument));
  if (argument.empty() || (argument.size() == 2 && argument[1] == ':')) return;
  // A path without a drive is on the current drive, from its current folder.
  std::array<char, kHostPathCapacity + 2> on_drive{drives.current_drive, ':'};
  if (argument.size() < 2 || argument[1] != ':') {
    if (drives.current_drive == 0 || argument.size() > kHostPathCapacity) return;
    std::copy(argument.begin(), argument.end(), on_drive.begin() + 2);
    argument = {on_drive.data(), argument.size() + 2};
  }
  DosFullPath full;
  if (make_dos_path(drives, argument, full) != DosPathResult::kMapped ||
      full.drive == 0 || full.names.length > kDosPathCapacity) {
    return;
  }
  if (reading.folder_check != nullptr) {
    // The folder on the host, through the names DOSBox shows.
    std::array<char, kDosPathCapacity + 4> rooted{};
    rooted[0] = full.drive;
    rooted[1] = ':';
    rooted[2] = '\\';
    std::copy(full.names.view().begin(), full.names.view().end(), rooted.begin() + 3);
    HostPath host;
    if (map_dos_path(drives, {rooted.data(), full.names.length + 3}, host) !=
            DosPathResult::kMapped ||
        !reading.folder_check(reading.folder_context, host.c_str())) {
      return;
    }
  }
  drives.current_folders[drive_index(full.drive)].assign(full.names.view());
}

// The command word of a line and what follows it: DOSBox's shell ends the word at a blank, a
// tab, "/", "=", or at "." or a backslash when the word so far is a command ("cd..", "cd\bbs").
bool is_command(std::string_view line, std::string_view command, std::string_view& rest) {
  if (line.size() < command.size() || !same_name_ignoring_case(line.substr(0, command.size()),
                                                               command)) {
    return false;
  }
  rest = line.substr(command.size());
  return rest.empty() || std::string_view(" \t/=.\\").find(rest[0]) != std::string_view::npos;
}

// Splits as DOSBox's shell does: a word that starts with a double quote runs to the next one
// (blanks included, the quotes dropped); any other word runs to the next blank, a quote in it
// being an ordinary character.
void split_words(std::string_view line, Words& words) {
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    if (is_blank(line[at])) {
      ++at;
      continue;
    }
    const bool quoted = line[at] == '"';
    if (quoted) ++at;
    const std::size_t start = at;
    while (at < line.size() && (quoted ? line[at] != '"' : !is_blank(line[at]))) ++at;
    const std::string_view word = line.substr(start, at - start);
    if (quoted && at < line.size()) ++at;  // the closing quote
    if (words.count == words.words.size() || word.size() > words.bytes.size() - used) {
      words.overflow = true;
      return;
    }
    for (std::size_t i = 0; i < word.size(); ++i) words.bytes[used + i] = word[i];
    words.words[words.count++] = std::string_view(words.bytes.data() + used, word.size());
    used += word.size();
  }
}

// MOUNT's options that take the next word as their value.
bool option_takes_value(std::string_view option) {
  for (std::string_view name : {"-t", "-freesize", "-size", "-label", "-usecd"}) {
    if (same_name_ignoring_case(option, name)) return true;
  }
  return false;
}

DosboxNote read_mount(DosboxReading& reading, const Words& words,
                      DriveTable& drives) {
  std::string_view type;
  bool unmount = false;
  std::array<std::string_view, 2> places{};  // the drive, then the folder
  std::size_t place_count = 0;
  for (std::size_t i = 1; i < words.count; ++i) {
    const std::string_view word = words.words[i];
    if (word.size() > 1 && word[0] == '-') {
      if (same_name_ignoring_case(word, "-u")) unmount = true;
      if (option_takes_value(word) && i + 1 < words.count) {
        ++i;
        if (same_name_ignoring_case(word, "-t")) type = words.words[i];
      }
    } else if (place_count < places.size()) {
      places[place_count++] = word;
    }
  }
  const std::string_view drive = places[0];
  if (drive.empty() || drive.size() > 2 || (drive.size() == 2 && drive[1] != ':')) {
    return DosboxNote::kNone;
  }
  const char letter = drive[0];
  if (!is_letter(letter)) return DosboxNote::kNone;
  reading.note_drive = static_cast<char>(letter & ~0x20);
  if (unmount) {
    unmap_drive(drives, letter);
    return DosboxNote::kNone;
  }
  if (place_count < 2) return DosboxNote::kNone;
  if (same_name_ignoring_case(type, "overlay")) return DosboxNote::kOverlay;
  if (!drive_folder(drives, letter).empty()) {
    ++reading.refused_mounts;
    return DosboxNote::kAlreadyMounted;
  }
  if (words.overflow || !expand_folder(reading, places[1], reading.folder)) {
    ++reading.refused_mounts;
    return DosboxNote::kFolderTooLong;
  }
  if (reading.folder_check != nullptr &&
      !reading.folder_check(reading.folder_context, reading.folder.c_str())) {
    ++reading.refused_mounts;
    return DosboxNote::kFolderMissing;
  }
  if (!map_drive(drives, letter, reading.folder.view())) {
    ++reading.refused_mounts;
    return DosboxNote::kFolderTooLong;
  }
  ++reading.mounts;
  return DosboxNote::kNone;
}

// A command of [autoexec]: MOUNT, or "X:" changing the current drive.
DosboxNote read_command(DosboxReading& reading, std::string_view line,
                        DriveTable& drives, bool cut) {
  if (line[0] == '@') line = trim_start(line.substr(1));
  if (line.empty() || line[0] == ':') return DosboxNote::kNone;
  const std::string_view command = trim_end(line);
  if (command.size() == 2 && command[1] == ':' && is_letter(command[0])) {
    if (!drive_folder(drives, command[0]).empty()) {
      drives.current_drive = static_cast<char>(command[0] & ~0x20);
    }
    return DosboxNote::kNone;
  }
  std::string_view argument;
  if (is_command(line, "cd", argument) || is_command(line, "chdir", argument)) {
    change_folder(reading, argument, drives);
    return DosboxNote::kNone;
  }
  Words split;
  split_words(line, split);
  split.overflow = split.overflow || cut;
  if (split.count > 0 && same_name_ignoring_case(split.words[0], "mount")) {
    return read_mount(reading, split, drives);
  }
  return DosboxNote::kNone;
}

}  // namespace

bool is_fault(DosboxNote note) {
  return note == DosboxNote::kOverlay || note == DosboxNote::kAutoexecOverflow;
}

DosboxNote read_dosbox_line(DosboxReading& reading, std::string_view line,
                            DriveTable& drives, std::size_t dropped) {
  const bool first = reading.first_line;
  reading.first_line = false;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (first && line.starts_with(kByteOrderMark)) {
    // DOSBox takes the mark for part of the line, which then heads no section.
    const std::string_view rest = trim_start(line.substr(kByteOrderMark.size()));
    const std::size_t end = rest.find(']');
    return rest.starts_with('[') && end != rest.npos &&
                   same_name_ignoring_case(rest.substr(1, end - 1), "autoexec")
               ? DosboxNote::kByteOrderMark
               : DosboxNote::kNone;
  }
  line = trim_start(line);
  if (line.empty() || line[0] == '#') return DosboxNote::kNone;
  if (line[0] == '[') {
    const std::size_t end = line.find(']');
    const std::string_view name = line.substr(1, end == line.npos ? line.npos : end - 1);
    reading.in_autoexec = same_name_ignoring_case(name, "autoexec");
    reading.in_serial = same_name_ignoring_case(name, "serial");
    reading.in_dos = same_name_ignoring_case(name, "dos");
    return DosboxNote::kNone;
  }
  if (reading.in_serial) read_serial(line, drives);
  if (reading.in_dos) read_dos(line, drives);
  if (!reading.in_autoexec) return DosboxNote::kNone;
  reading.autoexec_bytes += (dropped > 0 ? line.size() + dropped : trim_end(line).size()) + 2;
  DosboxNote note = DosboxNote::kNone;
  if (reading.autoexec_bytes > kAutoexecCapacity) {
    note = DosboxNote::kAutoexecOverflow;
  } else {
    note = read_command(reading, line, drives, dropped > 0);
  }
  if (is_fault(note) && reading.fault == DosboxNote::kNone) reading.fault = note;
  return note;
}

}  // namespace korven::dos
