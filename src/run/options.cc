#include "run/options.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "platform/file_descriptor.h"
#include "platform/system_error.h"
#include "platform/working_directory.h"
#include "run/command_line.h"
#include "run/dosbox_config.h"

namespace korven::run {

namespace {

std::string_view text_of(const char* text) { return {text, std::strlen(text)}; }

// Writes the parts as one line on standard error, cut to fit; the line end always comes.
void tell_error(std::initializer_list<std::string_view> parts) {
  std::array<char, 1024> line{};
  std::size_t length = 0;
  for (std::string_view part : parts) {
    const std::size_t kept = std::min(part.size(), line.size() - 1 - length);
    std::memcpy(line.data() + length, part.data(), kept);
    length += kept;
  }
  line[length++] = '\n';
  platform::write_to_descriptor(platform::kStandardError, {line.data(), length});
}

// The system's reason for the last failure, or fallback when it gave none.
std::string_view reason_or(const FixedText<200>& reason, std::string_view fallback) {
  return reason.empty() ? fallback : reason.view();
}

bool enter_directories(const CommandLine& command_line) {
  for (std::size_t at = 0; at < command_line.directory_count; ++at) {
    const char* folder = command_line.directories[at];
    if (!platform::change_directory(folder)) {
      const FixedText<200> reason = platform::last_system_error();
      tell_error({"korven: cannot change to directory '", text_of(folder), "': ",
                  reason_or(reason, "cannot be entered")});
      return false;
    }
  }
  return true;
}

// Takes the mounts of a DOSBox configuration file, line by line; a relative folder in it is
// taken from the current folder, as DOSBox takes it from the one it was started in.
bool read_dosbox_file(const char* path, platform::FileSystem& disk, ProgramStart& start) {
  platform::forget_system_error();
  if (!disk.open_input(start.dosbox_file, path, start.dosbox_buffer)) {
    const FixedText<200> reason = platform::last_system_error();
    tell_error({"korven: cannot read DOSBox configuration '", text_of(path), "': ",
                reason_or(reason, "not a readable file")});
    return false;
  }
  DosboxReading reading;
  while (const std::optional<std::size_t> length =
             platform::read_line(start.dosbox_file, start.dosbox_line, start.dosbox_line.size() + 1)) {
    read_dosbox_line(reading, {start.dosbox_line.data(), *length}, start.drives);
  }
  platform::close_input(start.dosbox_file);
  return true;
}

bool map_given_drives(const CommandLine& command_line, platform::DriveTable& drives) {
  for (std::size_t index = 0; index < command_line.drive_folders.size(); ++index) {
    const char* folder = command_line.drive_folders[index];
    if (folder == nullptr) continue;
    const char letter = static_cast<char>('A' + index);
    if (!platform::map_drive(drives, letter, text_of(folder))) {
      tell_error({"korven: the folder of drive ", std::string_view(&letter, 1),
                  ": is too long: '", text_of(folder), "'"});
      return false;
    }
  }
  return true;
}

}  // namespace

bool start_program(int argc, const char* const* argv, platform::FileSystem& disk,
                   ProgramStart& start, int& exit_code) {
  exit_code = 1;
  const CommandLine command_line = parse_command_line(argc, argv);
  switch (command_line.action) {
    case CommandAction::kError:
      tell_error({command_line.error_line.view()});
      return false;
    case CommandAction::kShowHelp:
      exit_code = platform::write_to_descriptor(platform::kStandardOutput, kUsageText) ? 0 : 1;
      return false;
    case CommandAction::kShowVersion:
      exit_code = platform::write_to_descriptor(platform::kStandardOutput,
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
  // Asked for DOS paths, the run never takes them as host paths, even when no mount was found:
  // a drive that is not mapped then cannot be opened.
  if (command_line.dosbox_file != nullptr || any_drive_given(command_line)) {
    start.dos = platform::DosFileSystem(disk, start.drives);
    options.board_files = &start.dos;
  }
  exit_code = 0;
  return true;
}

}  // namespace korven::run
