#include "run/program_start.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/console.h"
#include "platform/file_descriptor.h"
#include "platform/system_error.h"
#include "platform/working_directory.h"
#include "run/command_line.h"
#include "run/dosbox_config.h"
#include "run/usage_examples.h"

namespace korven::run {

namespace {

std::string_view text_of(const char* text) { return {text, std::strlen(text)}; }

// Writes the parts as one line on standard error, cut to fit, its control bytes shown as '?' as
// on the console; the line end always comes.
void tell_error(std::initializer_list<std::string_view> parts) {
  std::array<char, 1024> line{};
  std::size_t length = 0;
  for (std::string_view part : parts) {
    const std::size_t kept = std::min(part.size(), line.size() - 1 - length);
    for (std::size_t at = 0; at < kept; ++at) {
      const auto byte = static_cast<unsigned char>(part[at]);
      line[length++] = byte < 0x20 || byte == 0x7f ? '?' : part[at];
    }
  }
  line[length++] = '\n';
  platform::write_lines(platform::kStandardError, {line.data(), length});
}

// The system's reason for the last failure, or fallback when it gave none.
std::string_view reason_or(const FixedText<200>& reason, std::string_view fallback) {
  return reason.empty() ? fallback : reason.view();
}

bool enter_directories(const CommandLine& command_line) {
  for (std::size_t at = 0; at < command_line.directory_count; ++at) {
    const char* folder = command_line.directories[at];
    platform::SystemReason failure;
    if (!platform::change_directory(folder, failure)) {
      const FixedText<200> reason = platform::reason_text(failure);
      tell_error({"korven: cannot change to directory '", text_of(folder), "': ",
                  reason_or(reason, "cannot be entered")});
      return false;
    }
  }
  return true;
}

bool is_folder(const char* path) {
  std::uint64_t size = 0;
  return platform::host_file_kind(path, size) == platform::HostFileKind::kFolder;
}

// What a configuration line told, on standard error; false for a fault.
bool tell_dosbox_note(const char* path, std::size_t line_number, const DosboxReading& reading,
                      DosboxNote note) {
  if (note == DosboxNote::kNone) return true;
  std::array<char, 24> number{};
  std::size_t digits = 0;
  for (std::size_t rest = line_number; digits == 0 || rest > 0; rest /= 10) {
    number[number.size() - ++digits] = static_cast<char>('0' + rest % 10);
  }
  const std::string_view where(number.data() + number.size() - digits, digits);
  const std::string_view drive(&reading.note_drive, 1);
  const std::string_view head = is_fault(note) ? "korven: cannot use DOSBox configuration '"
                                               : "korven: DOSBox configuration '";
  switch (note) {
    case DosboxNote::kAlreadyMounted:
      tell_error({head, text_of(path), "', line ", where, ": drive ", drive,
                  ": is mounted already; the first mount stays, as in DOSBox"});
      break;
    case DosboxNote::kFolderMissing:
      tell_error({head, text_of(path), "', line ", where, ": drive ", drive,
                  ": not mounted, no folder '", reading.folder.view(), "'"});
      break;
    case DosboxNote::kFolderTooLong:
      tell_error({head, text_of(path), "', line ", where, ": drive ", drive,
                  ": not mounted, its folder is too long"});
      break;
    case DosboxNote::kByteOrderMark:
      tell_error({head, text_of(path), "', line 1: the UTF-8 byte order mark hides [autoexec] "
                  "from DOSBox; its mounts are not read"});
      break;
    case DosboxNote::kOverlay:
      tell_error({head, text_of(path), "', line ", where, ": mount -t overlay is not known "
                  "to DOSBox 0.74"});
      break;
    case DosboxNote::kAutoexecOverflow:
      tell_error({head, text_of(path), "', line ", where, ": [autoexec] is larger than "
                  "DOSBox takes (Autoexec.bat file overflow)"});
      break;
    case DosboxNote::kNone:
      break;
  }
  return !is_fault(note);
}

// Takes the drives of a DOSBox configuration file, line by line, every line whole; a relative
// folder in it is taken from the current folder, as DOSBox takes it from the one it was started
// in. Only a regular file is opened: a FIFO or a device could keep the run waiting for ever.
bool read_dosbox_file(const char* path, commit::FileSystem& disk, ProgramStart& start) {
  std::uint64_t size = 0;
  const platform::HostFileKind kind = platform::host_file_kind(path, size);
  std::string_view refusal;
  if (kind == platform::HostFileKind::kRegular && size > kMaxDosboxFileSize) {
    refusal = "larger than 16 MiB";
  } else if (kind != platform::HostFileKind::kRegular &&
             kind != platform::HostFileKind::kMissing) {
    refusal = "not a regular file";
  }
  FixedText<200> reason;
  if (refusal.empty() &&
      !disk.open_input(start.dosbox_file, path, start.dosbox_buffer)) {
    reason = platform::reason_text(start.dosbox_file.open_failure);
    refusal = reason_or(reason, "not a readable file");
  }
  if (!refusal.empty()) {
    tell_error({"korven: cannot read DOSBox configuration '", text_of(path), "': ", refusal});
    return false;
  }
  DosboxReading& reading = start.dosbox_reading;
  const char* home = std::getenv("HOME");
  reading.home = home != nullptr ? text_of(home) : std::string_view{};
  reading.folder_check = is_folder;
  bool good = true;
  std::size_t line_number = 0;
  const auto take_line = [&](std::size_t kept, std::size_t dropped) {
    ++line_number;
    const DosboxNote note = read_dosbox_line(reading, {start.dosbox_line.data(), kept},
                                             start.drives, dropped);
    good = tell_dosbox_note(path, line_number, reading, note) && good;
  };
  std::size_t kept = 0;
  std::size_t dropped = 0;
  bool pending = false;
  platform::SystemReason read_failure;
  std::optional<std::size_t> count = 0;
  while (good && (count = platform::read_from_descriptor(start.dosbox_file.fd,
                                                         start.dosbox_buffer, &read_failure))
                     .value_or(0) > 0) {
    for (std::size_t at = 0; at < *count && good; ++at) {
      const char byte = start.dosbox_buffer[at];
      pending = true;
      if (byte == '\n') {
        take_line(kept, dropped);
        kept = dropped = 0;
        pending = false;
      } else if (kept < start.dosbox_line.size()) {
        start.dosbox_line[kept++] = byte;
      } else {
        ++dropped;
      }
    }
  }
  platform::close_input(start.dosbox_file);
  if (!count) {  // its mounts are not all known: DOSBox reads every line
    reason = platform::reason_text(read_failure);
    tell_error({"korven: cannot read DOSBox configuration '", text_of(path), "': ",
                reason_or(reason, "a read failed")});
    return false;
  }
  if (good && pending) take_line(kept, dropped);
  if (good && reading.mounts == 0) {
    tell_error({"korven: DOSBox configuration '", text_of(path), "' mounts no drive"});
  }
  return good;
}

bool map_given_drives(const CommandLine& command_line, platform::DriveTable& drives) {
  for (std::size_t index = 0; index < command_line.drive_folders.size(); ++index) {
    const char* folder = command_line.drive_folders[index];
    if (folder == nullptr) continue;
    const char letter = static_cast<char>('A' + index);
    if (!is_folder(folder)) {
      tell_error({"korven: the folder of drive ", std::string_view(&letter, 1), ": is not a "
                  "folder that is there: '", text_of(folder), "'"});
      return false;
    }
    if (!platform::map_drive(drives, letter, text_of(folder))) {
      tell_error({"korven: the folder of drive ", std::string_view(&letter, 1),
                  ": is too long: '", text_of(folder), "'"});
      return false;
    }
  }
  return true;
}

}  // namespace

bool start_program(int argc, const char* const* argv, commit::FileSystem& disk,
                   ProgramStart& start, int& exit_code) {
  exit_code = 1;
  const CommandLine command_line = parse_command_line(argc, argv);
  switch (command_line.action) {
    case CommandAction::kError:
      tell_error({command_line.error_line.view()});
      return false;
    case CommandAction::kShowHelp:
      exit_code = platform::write_lines(platform::kStandardOutput, kUsageText) &&
                          platform::write_lines(platform::kStandardOutput,
                                                usage_examples(platform::this_system()))
                      ? 0
                      : 1;
      return false;
    case CommandAction::kShowVersion:
      exit_code = platform::write_lines(platform::kStandardOutput,
                                        version_text(KORVEN_VERSION_TEXT).view())
                      ? 0
                      : 1;
      return false;
    case CommandAction::kRun:
      break;
  }
  if (!enter_directories(command_line)) return false;
  if (command_line.dosbox_file != nullptr &&
      !read_dosbox_file(command_line.dosbox_file, disk, start)) {
    return false;
  }
  if (!map_given_drives(command_line, start.drives)) return false;

  RunOptions& options = start.options;
  if (command_line.settings_path != nullptr) options.settings_path = command_line.settings_path;
  options.days = command_line.days;
  options.html_path = command_line.html_path;
  // Asked for DOS paths, the run never takes them as host paths, even when no mount was found:
  // a drive that is not mapped then cannot be opened.
  if (command_line.dosbox_file != nullptr || any_drive_given(command_line)) {
    start.dos = dos::DosFileSystem(disk, start.drives);
    options.board_files = &start.dos;
    options.dos = &start.dos;
  }
  exit_code = 0;
  return true;
}

}  // namespace korven::run
